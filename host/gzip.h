#pragma once

#include <string>
#include <string_view>

namespace kvhost {

// gzip stream of data at the given compression level; false on failure.
bool gzipCompress(std::string_view data, int level, std::string& out);

}  // namespace kvhost
