/*
 * Turns the paths of a command line into a flat list of inputs, each with a path and, where it
 * cannot be analysed, the reason. A folder is walked and its files are kept by extension first;
 * only the others are opened and judged by their first bytes. Named files skip both tests, so a
 * file given explicitly is passed on whatever its name or content.
 */
#include "batch_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "intake.h"
#include "utf8_path.h"

namespace kvhost {

namespace fs = std::filesystem;

namespace {

std::string say(bool english, const char* bg, const char* en) { return english ? en : bg; }

bool downloadExtension(const fs::path& p) { return hasDownloadExtension(utf8Text(p.filename())); }

bool looksLikeDownload(const fs::path& p) {
    std::string head;
    size_t size = 0;
    std::string err;
    // The size is compared only after readHead has succeeded and set it. The reason for a failure
    // is dropped: an unreadable file without a download's extension is simply not listed.
    if (!readHead(utf8Text(p), kHeadBytes, head, size, err) || size > kMaxFileBytes) return false;
    return downloadHead(head);
}

void walkFolder(const fs::path& dir, std::vector<BatchInput>& out, bool english) {
    std::error_code ec;
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) {
        // An unreadable folder becomes an input of its own, so its error reaches the caller
        // instead of an empty result.
        out.push_back({utf8Text(dir), say(english, "папката не може да се прочете: ", "the folder cannot be read: ") + ec.message()});
        return;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code fec;
        if (it->is_regular_file(fec)) files.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes repeated runs list the files alike.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files)
        if (downloadExtension(f) || looksLikeDownload(f)) out.push_back({utf8Text(f), ""});
}

}  // namespace

const std::vector<std::string>& downloadExtensions() {
    static const std::vector<std::string> exts = {".ddd", ".esm", ".tgd", ".c1b", ".v1b", ".dtco"};
    return exts;
}

bool hasDownloadExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A leading dot starts a hidden file's name, not an extension, so .ddd alone fails while
    // card.DDD passes as .ddd.
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot);
    // tolower is undefined for most negative values, which a plain char of UTF-8 text can hold,
    // hence the unsigned char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto& exts = downloadExtensions();
    return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

// Text never holds control bytes below tab, so notes and scripts beside the
// downloads are left out.
bool downloadHead(std::string_view head) {
    if (!detectKind(head)) return false;
    return std::any_of(head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) < 0x09; });
}

std::vector<BatchInput> collectInputs(const std::vector<std::string>& paths, bool english) {
    std::vector<BatchInput> out;
    for (const std::string& p : paths) {
        std::error_code ec;
        const fs::path path = utf8Path(p);
        if (fs::is_directory(path, ec)) {
            walkFolder(path, out, english);
        } else if (fs::exists(path, ec)) {
            out.push_back({p, ""});
        } else {
            out.push_back({p, say(english, "няма такъв файл или папка", "no such file or folder")});
        }
    }
    return out;
}

bool readHead(const std::string& path, size_t cap, std::string& data, size_t& size, std::string& err, bool english) {
    std::error_code ec;
    const auto full = fs::file_size(utf8Path(path), ec);
    if (ec) {
        err = say(english, "файлът не може да се прочете: ", "the file cannot be read: ") + ec.message();
        return false;
    }
    std::ifstream f(utf8Path(path), std::ios::binary);
    if (!f) {
        err = say(english, "файлът не може да се отвори", "the file cannot be opened");
        return false;
    }
    size = size_t(full);
    // A 100-byte file gives 100 bytes and a larger one at most cap; an empty file succeeds with
    // empty data.
    data.resize(std::min<size_t>(size, cap));
    f.read(data.data(), std::streamsize(data.size()));
    if (size_t(f.gcount()) != data.size()) {
        err = say(english, "файлът не може да се прочете докрай", "the file cannot be read to its end");
        return false;
    }
    return true;
}

}  // namespace kvhost
