#pragma once
// Runs a step without the rights of root, for tests of folders the user cannot write: as the user
// when the tests run as one, in a child process as "nobody" when they run as root (root writes into
// any folder). The step's text comes back to the caller; its folders must be open to everybody.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace zarp {

inline std::string withoutRoot(const std::function<std::string()>& step) {
    if (::geteuid() != 0) return step();
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const std::string r = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? step() : "cannot drop root";
        if (::write(fds[1], r.data(), r.size()) < 0) _exit(2);
        _exit(0);
    }
    ::close(fds[1]);
    std::string r;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return r;
}

}  // namespace zarp
