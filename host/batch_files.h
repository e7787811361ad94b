// The downloads named on the command line: files as given, folders searched
// recursively for tachograph downloads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvhost {

struct BatchInput {
    std::string path;   // as it can be opened
    std::string error;  // why the path cannot be analysed; empty when it can
};

// The files to analyse, in a stable order (names sorted within a folder).
// A folder takes the files with a download's extension (.ddd, .esm, .tgd,
// .c1b, .v1b, .dtco, in any case) and other files whose content begins as a
// binary card or unit download does. A named path that does not exist is
// returned with its error.
// Errors are worded in English when english is set, else in Bulgarian.
std::vector<BatchInput> collectInputs(const std::vector<std::string>& paths, bool english);

// The extensions of a download (".ddd", ...), lower case.
const std::vector<std::string>& downloadExtensions();
bool hasDownloadExtension(const std::string& fileName);

// The bytes read of a file's beginning to tell a download by its content.
inline constexpr size_t kHeadBytes = 256;
// A file's first bytes (up to kHeadBytes) begin as a download does and are binary.
bool downloadHead(std::string_view head);

// Reads at most cap bytes; size is the file's full size. False with err set
// when the file cannot be read.
bool readHead(const std::string& path, size_t cap, std::string& data, size_t& size, std::string& err,
              bool english = false);

}  // namespace kvhost
