// The keys folder's files, with the system's own calls: no file streams and
// no std::filesystem, whose locale machinery would otherwise be linked into
// dddparser and weigh on every start. Paths and names are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ddd::keyfiles {

// Whether path names a regular file or a folder (links followed).
bool isFile(const std::string& path);
bool isFolder(const std::string& path);

// The file's bytes; false when it cannot be opened or read.
bool readWhole(const std::string& path, std::vector<uint8_t>& out);

// The names of the regular files in the folder, in no particular order.
std::vector<std::string> fileNames(const std::string& folder);

// name inside folder ("" is the working folder).
inline std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

}  // namespace ddd::keyfiles
