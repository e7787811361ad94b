// A small file read whole (the keys folder's), with the system's own calls:
// no stream and no buffer of its own, as a start of dddparser costs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ddd {

// The file's bytes; false when it cannot be opened or read.
bool readWholeFile(const std::filesystem::path& p, std::vector<uint8_t>& out);

}  // namespace ddd
