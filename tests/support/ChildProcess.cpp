/*
 * Test helpers for running external programs. startChild forks a child that dies with the test
 * process, gets extra environment variables, reads stdin from /dev/null and writes its output to a
 * pipe, a log file or /dev/null. waitForChildExit polls waitpid until a deadline, and stopChild
 * asks a child to end and then kills it. commandOutput combines these to capture what a command
 * prints within a time limit.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support
{

pid_t startChild(const std::vector<std::string>& command,
                 const std::vector<std::pair<std::string, std::string>>& variables, const std::string& logFile,
                 int outputPipe)
{
    // The pointers refer to command's strings, which stay alive until execvp has copied them.
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;

    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the death signal would never come, so the child
    // exits at once.
    if (getppid() != parent)
        _exit(127);
    for (const auto& [name, value] : variables)
        setenv(name.c_str(), value.c_str(), 1);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0)
        dup2(devNull, STDIN_FILENO);
    // Without a log file, stdout (unless piped) and stderr go to /dev/null.
    const int log = logFile.empty() ? devNull : open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outputPipe >= 0)
        dup2(outputPipe, STDOUT_FILENO);
    else if (log >= 0)
        dup2(log, STDOUT_FILENO);
    if (log >= 0)
        dup2(log, STDERR_FILENO);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; 127 is the shell's exit code for a command that could not be
    // run.
    _exit(127);
}

bool waitForChildExit(pid_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        // ECHILD means the child was already reaped or is not ours, which counts as exited.
        if (result == pid || (result < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void stopChild(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!waitForChildExit(pid, 3000))
    {
        ::kill(pid, SIGKILL);
        waitForChildExit(pid, 3000);
    }
}

std::string commandOutput(const std::vector<std::string>& command, int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = startChild(command, {}, {}, fds[1]);
    // The parent closes its write end so that read sees end of file once the child exits.
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        return {};
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char chunk[4096];
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd descriptor{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&descriptor, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        output.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Kills the child if it is still running after the time limit, and reaps it.
    stopChild(pid);
    return output;
}

} // namespace testing_support
