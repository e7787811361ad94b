#pragma once

#include <string>
#include <string_view>

namespace kvhost {

// gzip stream of data at the given compression level; false on failure.
// libdeflate where the build has it, zlib otherwise.
bool gzipCompress(std::string_view data, int level, std::string& out);
// "libdeflate" or "zlib": what gzipCompress uses.
extern const char* const kGzipWholeWith;

// The same with zlib whatever the build has (bench/host/host_path compares
// the two).
bool gzipCompressZlib(std::string_view data, int level, std::string& out);

}  // namespace kvhost
