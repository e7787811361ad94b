#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "process.h"

namespace kvhost {

const char* const kExeSuffix = "";

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    static void closeFd(int& f) {
        if (f >= 0) ::close(f);
        f = -1;
    }
    ~Pipe() {
        closeFd(fd[0]);
        closeFd(fd[1]);
    }
};

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Child side, between fork and exec: async-signal-safe calls only.
[[noreturn]] void execChild(const char* exe, char* const* argv, const char* cwd, int in, int out, int err, int report) {
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(127);
    }
    // Keep nothing of ours open in the child but the report pipe.
#ifdef SYS_close_range
    if (report > 3) ::syscall(SYS_close_range, 3u, unsigned(report - 1), 0u);
    ::syscall(SYS_close_range, unsigned(report + 1), ~0u, 0u);
#endif
    if (::chdir(cwd) != 0) {
        int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(127);
    }
    ::execv(exe, argv);
    int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
}

// Grandchild side of startDetached: a session of its own, standard streams
// on /dev/null, then the program. Async-signal-safe calls only.
[[noreturn]] void execDetached(const char* exe, char* const* argv, int report) {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
        int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(127);
    }
#ifdef SYS_close_range
    if (report > 3) ::syscall(SYS_close_range, 3u, unsigned(report - 1), 0u);
    ::syscall(SYS_close_range, unsigned(report + 1), ~0u, 0u);
#endif
    ::execv(exe, argv);
    int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
}

}  // namespace

std::string startDetached(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> argvStore;
    argvStore.push_back(exe);
    for (const auto& a : args) argvStore.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    Pipe report;
    if (!report.open()) return std::string("pipe: ") + std::strerror(errno);

    // Fork twice: the middle process starts a new session, forks the
    // program and ends at once, so the program is nobody's child here and
    // keeps running after this process ends.
    pid_t mid = ::fork();
    if (mid < 0) return std::string("fork: ") + std::strerror(errno);
    if (mid == 0) {
        ::setsid();
        pid_t pid = ::fork();
        if (pid < 0) {
            int e = errno;
            (void)!::write(report.fd[1], &e, sizeof e);
            ::_exit(127);
        }
        if (pid == 0) execDetached(exe.c_str(), argv.data(), report.fd[1]);
        ::_exit(0);
    }
    Pipe::closeFd(report.fd[1]);
    int status;
    while (::waitpid(mid, &status, 0) < 0 && errno == EINTR) {
    }
    // The report pipe closes at a successful exec; an error number comes
    // through it otherwise.
    int execErr = 0;
    ssize_t n;
    do n = ::read(report.fd[0], &execErr, sizeof execErr);
    while (n < 0 && errno == EINTR);
    if (n == sizeof execErr) return "exec " + exe + ": " + std::strerror(execErr);
    return "";
}

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                         std::string_view input, std::chrono::milliseconds deadline) {
    ProcessResult r;
    auto until = std::chrono::steady_clock::now() + deadline;
    Pipe in, out, err, report;
    if (!in.open() || !out.open() || !err.open() || !report.open()) {
        r.startError = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    std::vector<std::string> argvStore;
    argvStore.push_back(exe);
    for (const auto& a : args) argvStore.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) {
        r.startError = std::string("fork: ") + std::strerror(errno);
        return r;
    }
    if (pid == 0) execChild(exe.c_str(), argv.data(), cwd.c_str(), in.fd[0], out.fd[1], err.fd[1], report.fd[1]);

    Pipe::closeFd(in.fd[0]);
    Pipe::closeFd(out.fd[1]);
    Pipe::closeFd(err.fd[1]);
    Pipe::closeFd(report.fd[1]);

    int execErr = 0;
    ssize_t rn;
    do rn = ::read(report.fd[0], &execErr, sizeof execErr);
    while (rn < 0 && errno == EINTR);
    if (rn == sizeof execErr) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.startError = "exec " + exe + ": " + std::strerror(execErr);
        return r;
    }
    r.started = true;

    setNonBlocking(in.fd[1]);
    setNonBlocking(out.fd[0]);
    setNonBlocking(err.fd[0]);
    size_t written = 0;
    if (input.empty()) Pipe::closeFd(in.fd[1]);
    char buf[65536];
    while (out.fd[0] >= 0 || err.fd[0] >= 0 || in.fd[1] >= 0) {
        auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            r.timedOut = true;
            break;
        }
        int waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
        pollfd fds[3];
        int n = 0;
        int idxIn = -1, idxOut = -1, idxErr = -1;
        if (in.fd[1] >= 0) fds[idxIn = n++] = {in.fd[1], POLLOUT, 0};
        if (out.fd[0] >= 0) fds[idxOut = n++] = {out.fd[0], POLLIN, 0};
        if (err.fd[0] >= 0) fds[idxErr = n++] = {err.fd[0], POLLIN, 0};
        int pr = ::poll(fds, nfds_t(n), waitMs);
        if (pr < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (idxIn >= 0 && fds[idxIn].revents) {
            ssize_t w = ::write(in.fd[1], input.data() + written, input.size() - written);
            if (w > 0) written += size_t(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size() ||
                (fds[idxIn].revents & (POLLERR | POLLHUP)))
                Pipe::closeFd(in.fd[1]);
        }
        auto drain = [&](int idx, int& fd, std::string& into) {
            if (idx < 0 || !fds[idx].revents) return;
            for (;;) {
                ssize_t got = ::read(fd, buf, sizeof buf);
                if (got > 0) {
                    into.append(buf, size_t(got));
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
                Pipe::closeFd(fd);  // end of stream or error
                return;
            }
        };
        drain(idxOut, out.fd[0], r.out);
        drain(idxErr, err.fd[0], r.err);
    }
    int status = 0;
    // The pipes may close before the child ends: it still has the rest of
    // the deadline to exit.
    while (!r.timedOut) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= until) {
            r.timedOut = true;
            break;
        }
        ::usleep(2000);
    }
    if (r.timedOut) {
        ::kill(pid, SIGKILL);
        for (;;) {
            pid_t w = ::waitpid(pid, &status, 0);
            if (w >= 0 || errno != EINTR) break;
        }
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    else r.exitCode = -1;
    return r;
}

}  // namespace kvhost
