#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace remote_test
{

/** Name lookups that hang, for the thread that makes this object and every thread it starts.

    The thread gets a network of its own (only the loopback interface) and its own view of the file
    system, in which /etc/resolv.conf names a name server on 127.0.0.1 that receives every query and
    answers none until `release()`. The machine's files and the rest of the process are untouched:
    the resolver file is bound over /etc/resolv.conf inside the private view only. The real system
    resolver (glibc, as libcurl's threaded resolver calls it) does the lookups.

    Needs the right to make namespaces (root); `getFailure()` names what failed otherwise. Make and
    destroy the object on the same thread. */
class HeldNameLookups
{
public:
    /** `resolverTimeoutSeconds` bounds each lookup in the resolver itself ("options timeout"). */
    explicit HeldNameLookups(int resolverTimeoutSeconds)
    {
        failure = isolateThisThread(resolverTimeoutSeconds);
        if (failure.isEmpty())
            server = std::thread([this] { serve(); });
    }

    ~HeldNameLookups()
    {
        release();
        stopping = true;
        if (server.joinable())
            server.join();
        if (nameServerSocket >= 0)
            ::close(nameServerSocket);
        if (resolverBound)
            ::umount("/etc/resolv.conf");
        resolverFile.deleteFile();
    }

    /** Empty when lookups are held; otherwise why the private network could not be made. */
    const juce::String& getFailure() const { return failure; }

    /** The queries the name server has received so far. */
    int getQueriesReceived() const { return queriesReceived; }

    /** Answers every held query, and every later one, with "no such name". */
    void release() { answering = true; }

private:
    juce::String isolateThisThread(int resolverTimeoutSeconds)
    {
        if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
            return "unshare: " + juce::String(std::strerror(errno));
        // Keep the bind mount below out of the machine's view.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "private mounts: " + juce::String(std::strerror(errno));

        const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq loopback{};
        std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &loopback) == 0 &&
                        (loopback.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0);
        if (control >= 0)
            ::close(control);
        if (!up)
            return "loopback: " + juce::String(std::strerror(errno));

        nameServerSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (nameServerSocket < 0 ||
            ::bind(nameServerSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            return "name server socket: " + juce::String(std::strerror(errno));

        resolverFile = juce::File::createTempFile(".resolv.conf");
        if (!resolverFile.replaceWithText("nameserver 127.0.0.1\noptions timeout:" +
                                          juce::String(resolverTimeoutSeconds) + " attempts:1\n"))
            return "cannot write " + resolverFile.getFullPathName();
        if (::mount(resolverFile.getFullPathName().toRawUTF8(), "/etc/resolv.conf", nullptr, MS_BIND,
                    nullptr) != 0)
            return "bind /etc/resolv.conf: " + juce::String(std::strerror(errno));
        resolverBound = true;
        return {};
    }

    struct Query
    {
        std::vector<char> bytes;
        sockaddr_in from{};
    };

    void serve()
    {
        std::vector<Query> held;
        while (!stopping)
        {
            pollfd ready{nameServerSocket, POLLIN, 0};
            if (::poll(&ready, 1, 20) == 1)
            {
                Query query;
                query.bytes.resize(512);
                socklen_t fromSize = sizeof(query.from);
                const auto size = ::recvfrom(nameServerSocket, query.bytes.data(), query.bytes.size(), 0,
                                             reinterpret_cast<sockaddr*>(&query.from), &fromSize);
                if (size >= 12)
                {
                    query.bytes.resize(static_cast<size_t>(size));
                    held.push_back(std::move(query));
                    ++queriesReceived;
                }
            }
            if (answering)
            {
                for (auto& query : held)
                    answerNoSuchName(query);
                held.clear();
            }
        }
    }

    void answerNoSuchName(Query& query)
    {
        // The query itself, turned into a response: QR set (opcode and RD kept), RA set and
        // RCODE 3, with the question echoed and no records.
        query.bytes[2] = static_cast<char>(query.bytes[2] | 0x80);
        query.bytes[3] = static_cast<char>(0x80 | 3);
        ::sendto(nameServerSocket, query.bytes.data(), query.bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&query.from), sizeof(query.from));
    }

    juce::String failure;
    juce::File resolverFile;
    bool resolverBound = false;
    int nameServerSocket = -1;
    std::thread server;
    std::atomic<bool> stopping{false};
    std::atomic<bool> answering{false};
    std::atomic<int> queriesReceived{0};
};

/** How many threads of this process carry a name (as the kernel keeps it, at most 15 characters). */
inline int countThreadsNamed(const juce::String& name)
{
    int count = 0;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        if (task.getChildFile("comm").loadFileAsString().trim() == name)
            ++count;
    return count;
}

} // namespace remote_test
