#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testing_support
{

/** Starts `command` (the program and its arguments, found on PATH) as a child process with these
    extra environment variables. Its standard output and error go to `logFile` (nowhere when it is
    empty) or, when `outputPipe` >= 0, its standard output into that pipe; its standard input is
    empty. The child is killed by the kernel when the thread that started it ends, so that nothing
    outlives a test. Returns its process id, or -1. */
pid_t startChild(const std::vector<std::string>& command,
                 const std::vector<std::pair<std::string, std::string>>& variables = {},
                 const std::string& logFile = {}, int outputPipe = -1);

/** Waits until a child process has ended (and reaps it); false after `timeoutMs`. */
bool waitForChildExit(pid_t pid, int timeoutMs);

/** Ends a child process: SIGTERM, then SIGKILL when it has not ended within 3 s; waits for it. */
void stopChild(pid_t pid);

/** Runs a short command and returns its standard output (empty after a failure, or what came
    before `timeoutMs` passed). */
std::string commandOutput(const std::vector<std::string>& command, int timeoutMs = 10000);

} // namespace testing_support
