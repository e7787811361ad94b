/*
 * Wraps the Linux calls behind the listener: accepting, polling, closing and sizing the connection
 * cap. errno values are sorted into outcomes, and err is filled only for those that report a
 * failure.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "socket_native.h"

namespace kvhost {

AcceptOutcome acceptConnection(NativeSocket listener, NativeSocket& accepted, std::string& err) {
    for (;;) {
        // The close-on-exec flag is set by the same call that creates the descriptor, so another
        // thread starting a child in between cannot leak it.
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            accepted = fd;
            return AcceptOutcome::Accepted;
        }
        switch (errno) {
            case EINTR: continue;
            case EAGAIN:
#if EAGAIN != EWOULDBLOCK
            // Where both constants are equal, a second label would be a duplicate case and not
            // compile.
            case EWOULDBLOCK:
#endif
            case ECONNABORTED:
            // The connection died before it was taken; the listener itself still works.
            case EPROTO: return AcceptOutcome::NonePending;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM: err = std::strerror(errno); return AcceptOutcome::OutOfResources;
            default: err = std::strerror(errno); return AcceptOutcome::Failed;
        }
    }
}

void closeSocket(NativeSocket s) { ::close(s); }

int waitReadable(NativeSocket listener, int ms, std::string& err) {
    pollfd p{listener, POLLIN, 0};
    int n = ::poll(&p, 1, ms);
    // An interrupted wait is no failure: it returns 0, possibly before ms has passed.
    if (n < 0 && errno != EINTR) {
        err = std::string("poll: ") + std::strerror(errno);
        return -1;
    }
    if (n > 0 && (p.revents & POLLNVAL)) {
        err = "poll: listener closed";
        return -1;
    }
    return n > 0 ? 1 : 0;
}

void keepFromChildren(NativeSocket s) { ::fcntl(s, F_SETFD, ::fcntl(s, F_GETFD) | FD_CLOEXEC); }

size_t connectionLimit() {
    // A connection holds its socket and the three descriptors of its event
    // loop; a decode holds six pipe ends for a moment. Leave room for those,
    // the log and the listener.
    rlimit rl{};
    size_t soft = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) soft = size_t(rl.rlim_cur);
    else if (rl.rlim_cur == RLIM_INFINITY) soft = 1 << 16;
    size_t reserve = 160;
    // A limit of 256 gives 96 / 5 = 19 connections; 1024 gives 172, cut to 128. At 160 or below,
    // the test avoids unsigned wraparound and the clamp yields 4.
    size_t n = soft > reserve ? (soft - reserve) / 5 : 0;
    return std::clamp<size_t>(n, 4, 128);
}

}  // namespace kvhost
