/*
 * Reads a file to its end in pieces of up to 4096 bytes through a plain file descriptor.
 */
#include "decoder/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ddd {

bool readWholeFile(const std::filesystem::path& p, std::vector<uint8_t>& out) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    uint8_t buf[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal can interrupt the read before any data arrives; that is no failure, so it is
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return ok;
}

}  // namespace ddd
