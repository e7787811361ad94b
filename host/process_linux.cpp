#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "process.h"

extern char** environ;

namespace kvhost {

const char* const kExeSuffix = "";

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPipeBytes = 1u << 20;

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

// Starts exe in a new process group whose id is its pid, with the three
// pipes as its standard streams and nothing else of ours open. glibc
// spawns with a vfork-like clone, so no copy of this process is made.
int spawn(const std::string& exe, std::vector<std::string> args, const std::string& cwd, int in, int out, int err,
          pid_t& pid) {
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&fa, in, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    // The host ignores SIGPIPE; the child starts with every signal at its default.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return rc;
}

// True once the child has ended; it stays unreaped (a zombie keeps its
// pid, so its group id cannot be taken by another process meanwhile).
bool ended(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
    return info.si_pid == pid;
}

// Kills what is left of the group, then reaps the child.
void finish(pid_t pid, ProcessResult& r) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
        const char* name = ::strsignal(r.signal);
        r.signalName = name ? name : "unknown";
    }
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
                         std::string_view input, const ProcessLimits& limits) {
    ProcessResult r;
    const auto until = Clock::now() + limits.deadline;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        r.startError = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    pid_t pid = -1;
    int rc = spawn(exe, args, cwd, in.fd[0], out.fd[1], err.fd[1], pid);
    if (rc != 0) {
        r.startError = "exec " + exe + ": " + std::strerror(rc);
        return r;
    }
    r.started = true;
    Pipe::closeFd(in.fd[0]);
    Pipe::closeFd(out.fd[1]);
    Pipe::closeFd(err.fd[1]);

    setNonBlocking(in.fd[1]);
    setNonBlocking(out.fd[0]);
    setNonBlocking(err.fd[0]);
    // Room for the whole input and most answers at once: neither side waits
    // for the other a round at a time (the system may give less).
    ::fcntl(in.fd[1], F_SETPIPE_SZ, int(kPipeBytes));
    ::fcntl(out.fd[0], F_SETPIPE_SZ, int(kPipeBytes));
    size_t written = 0;
    if (input.empty()) Pipe::closeFd(in.fd[1]);
    std::unique_ptr<char[]> bufHeld(new char[kPipeBytes]);
    char* const buf = bufHeld.get();
    // One read per stream and round, so the deadline is looked at however
    // fast the child writes.
    auto readOnce = [&](int& fd, std::string& into, size_t cap, bool& over) {
        ssize_t got = ::read(fd, buf, kPipeBytes);
        if (got > 0) {
            size_t room = into.size() < cap ? cap - into.size() : 0;
            into.append(buf, std::min(room, size_t(got)));
            if (size_t(got) > room) over = true;
            return;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        Pipe::closeFd(fd);  // end of stream or error
    };
    bool errOver = false, childEnded = false;
    while (out.fd[0] >= 0 || err.fd[0] >= 0 || in.fd[1] >= 0) {
        auto now = Clock::now();
        if (now >= until) {
            r.timedOut = true;
            break;
        }
        // Once the child has ended, what it started may still hold its
        // output open: those go, and the rest of the output is read.
        if (!childEnded && ended(pid)) {
            childEnded = true;
            ::kill(-pid, SIGKILL);
        }
        int waitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
        if (!childEnded) waitMs = std::min(waitMs, 50);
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
        if (idxOut >= 0 && fds[idxOut].revents) readOnce(out.fd[0], r.out, limits.maxOut, r.outputTooLarge);
        if (idxErr >= 0 && fds[idxErr].revents) readOnce(err.fd[0], r.err, limits.maxErr, errOver);
        if (r.outputTooLarge) break;
    }
    // The pipes may close before the child ends: it still has the rest of
    // the deadline to exit.
    // Most often it is ending right now: look again soon, then less often.
    for (useconds_t pause = 50; !r.timedOut && !r.outputTooLarge && !ended(pid); pause = std::min(2 * pause, 2000u)) {
        if (Clock::now() >= until) {
            r.timedOut = true;
            break;
        }
        ::usleep(pause);
    }
    finish(pid, r);
    if (r.timedOut || r.outputTooLarge) {
        // Killed by us: neither an exit status nor a crash.
        r.exitCode = -1;
        r.signal = 0;
        r.signalName.clear();
    }
    return r;
}

}  // namespace kvhost
