/*
 * Answers file questions through POSIX calls, reporting failure by return value. isFile and
 * isFolder share one stat check, and fileNames runs each folder entry through isFile.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "decoder/key_files.h"

namespace ddd::keyfiles {

namespace {

// A failed stat, such as for a missing path, counts as "not that type".
bool statMode(const std::string& path, mode_t type) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

bool isFile(const std::string& path) { return statMode(path, S_IFREG); }
bool isFolder(const std::string& path) { return statMode(path, S_IFDIR); }

bool readWhole(const std::string& path, std::vector<uint8_t>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    uint8_t buf[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before data came, so it is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the file, negative an error; out then keeps the bytes read so
            // far.
            ok = n == 0;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return ok;
}

std::vector<std::string> fileNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // d_name is a bare name, so the folder must be joined on before the check.
        if (isFile(join(folder, e->d_name))) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

}  // namespace ddd::keyfiles
