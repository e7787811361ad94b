// The one warning written for bytes after the last element of a download
// that start no further element: their length, offset and what they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ddd {

// "trailing data: 512 bytes at offset 26145 ignored: zero padding"; when the
// bytes are not all 0x00 or all 0xFF, `otherwise` says what they are not.
std::string trailingDataWarning(const std::vector<uint8_t>& in, size_t pos, const std::string& otherwise);

// Whether the n bytes at p are all filler, 0x00 or 0xFF: a block of them
// holds nothing a reader can use.
bool onlyFiller(const uint8_t* p, size_t n);

// "1 byte", "25 bytes".
std::string byteCount(size_t n);

}  // namespace ddd
