#include "decoder/trailing_data.h"

#include <algorithm>

namespace ddd {

namespace {

// "zero padding" or "0xFF padding" when every byte from pos on is that one
// value; null otherwise.
const char* padding(const std::vector<uint8_t>& in, size_t pos) {
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)})
        if (std::all_of(in.begin() + long(pos), in.end(), [fill](uint8_t b) { return b == fill; }))
            return fill == 0 ? "zero padding" : "0xFF padding";
    return nullptr;
}

}  // namespace

bool onlyFiller(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0x00 || b == 0xFF; });
}

std::string byteCount(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string trailingDataWarning(const std::vector<uint8_t>& in, size_t pos, const std::string& otherwise) {
    const char* pad = padding(in, pos);
    return "trailing data: " + byteCount(in.size() - pos) + " at offset " + std::to_string(pos) +
           " ignored: " + (pad ? std::string(pad) : otherwise);
}

}  // namespace ddd
