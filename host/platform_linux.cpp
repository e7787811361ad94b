/*
 * Provides file access, random bytes, folder paths, error output, stop requests and allocator
 * settings on Linux. Failures come back as return values, in some functions with a text in err,
 * and reads and writes interrupted by a signal are repeated. Stop requests go through one shared
 * pipe: armStopRequest creates it and installs the handler, the handler writes a byte, and
 * waitForStopRequest blocks until it can read one.
 */
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "error_dialogs.h"
#include "platform.h"
#include "window.h"

namespace kvhost {

namespace {

// Creates one level after the other: "/a/b" makes "/a", then "/a/b". Results are ignored because
// mkdir also fails for a folder that exists, so a real failure shows only when the folder is used.
// The mode applies to new folders only.
void mkdirAll(const std::string& path, mode_t mode) {
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            cur = path.substr(0, i);
            ::mkdir(cur.c_str(), mode);
        }
    }
}

std::string cacheBase() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative path is ignored, as the XDG rules ask.
    if (xdg && *xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.cache";
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

}  // namespace

std::string appDir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string p(buf, size_t(n));
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    // For an executable directly in the root, the part before the slash would be empty.
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string dataDir() {
    std::string dir = cacheBase() + "/Kestrelview";
    mkdirAll(dir, 0700);
    return dir;
}

bool secureRandom(uint8_t* buf, size_t n) {
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those it has.
    while (got < n) {
        ssize_t r = ::getrandom(buf + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += size_t(r);
    }
    return true;
}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

void showError(const std::string& text) {
    std::fprintf(stderr, "Kestrelview: %s\n", text.c_str());
    // Flushed before any dialog, so the text is out even when none can be shown.
    std::fflush(stderr);
    if (errorDialogs() && haveDisplay()) showErrorDialog(text);
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

bool fileExists(const std::string& path) {
    struct stat st;
    // stat follows links: a folder counts as existing, a link whose target is gone does not.
    return ::stat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::FILE* openLogFile(const std::string& path) {
    // A link planted in its place is not followed.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "a");
    // fdopen takes over the descriptor only when it succeeds; otherwise it would stay open.
    if (!f) ::close(fd);
    return f;
}

bool writePrivateFile(const std::string& path, const std::string& data, std::string& err) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        err = "open " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t off = 0;
    // write may accept only part of the data, so each round continues at off.
    while (off < data.size()) {
        ssize_t w = ::write(fd, data.data() + off, data.size() - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = "write " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        off += size_t(w);
    }
    // On disk before the caller renames it into place.
    if (::fsync(fd) != 0) {
        err = "fsync " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Some file systems report a write error only on close, so its result counts too.
    if (::close(fd) != 0) {
        err = "close " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool renameOver(const std::string& from, const std::string& to, std::string& err) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        err = "rename " + from + " " + to + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Collected aside, so out keeps its content when a read fails halfway.
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    ::close(fd);
    out = std::move(data);
    return true;
}

bool readSmallFile(const std::string& path, size_t maxBytes, std::string& out, std::string& err) {
    err.clear();
    const std::string tooLarge = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    // O_NONBLOCK lets open return for a pipe without a writer, so that fstat can turn it away.
    // O_NOCTTY keeps a terminal from becoming the controlling one. O_NOFOLLOW makes a link fail
    // with ELOOP.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP)
            err = path + " is a symbolic link";
        else if (errno != ENOENT)
            err = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // Checks the open descriptor rather than the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        err = path + " is not a regular file";
    else if (uint64_t(st.st_size) > maxBytes)
        err = tooLarge;
    std::string data;
    char buf[65536];
    // Does not run when a check above has set err, and the single close below serves every
    // outcome. The size is tested again because the file may grow after fstat: with maxBytes 10, a
    // tenth byte is accepted and an eleventh fails.
    while (err.empty()) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            err = path + ": " + std::strerror(errno);
        else if (n == 0)
            break;
        else if (data.size() + size_t(n) > maxBytes)
            err = tooLarge;
        else
            data.append(buf, size_t(n));
    }
    ::close(fd);
    if (!err.empty()) return false;
    out = std::move(data);
    return true;
}

std::string envVar(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> commandLineArgs(int argc, char** argv) {
    // With argc 0 both ends are argv, which gives an empty list instead of a range that starts
    // behind its end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void attachParentConsole() {}

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char c = 1;
    (void)!::write(stopPipe[1], &c, 1);  // async-signal-safe; the main thread reads it
}

}  // namespace

void armStopRequest() {
    // A second call changes nothing, so waitForStopRequest can call this itself. If no pipe can be
    // made, no handler is installed and the signals keep the action they had.
    if (stopPipe[0] >= 0 || ::pipe2(stopPipe, O_CLOEXEC) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void waitForStopRequest() {
    armStopRequest();
    if (stopPipe[0] < 0) {
        for (;;) ::pause();
    }
    char c;
    // A byte written before the wait began is still in the pipe, so an early request is not lost.
    // The handler is installed without SA_RESTART, so a signal may interrupt the read; the next
    // round then finds the byte.
    while (::read(stopPipe[0], &c, 1) < 0 && errno == EINTR) {}
}

// glibc keeps the free top of each thread's arena up to a threshold that
// grows to 64 MiB after large blocks were freed, and malloc_trim does not
// give those tops back: after three 20 MiB downloads the host kept some
// 350 MB for as long as it ran. Fixed thresholds: blocks from 1 MiB on are
// mapped on their own and unmapped when freed, and a free top over 4 MiB
// is given back at once (bench/host/parse_scaling shows what stays).
void keepFreedMemorySmall() {
    // Setting a threshold by hand also stops glibc from adjusting it as it runs.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
}

// The argument 0 asks for no spare room to be kept at the top of the heap.
void releaseFreeMemory() { malloc_trim(0); }

}  // namespace kvhost
