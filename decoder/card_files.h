// The elementary files (EFs) of a driver-card download: the file is a
// sequence of TLVs, each a 2-byte file identifier, a 1-byte appendix and a
// 2-byte length. Appendix 0 holds first-generation data, 1 its signature,
// 2 second-generation data, 3 its signature.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/byte_reader.h"
#include "decoder/left_out.h"

namespace ddd {

class Log;

// The download cannot be read as a card at all (exit 1).
class CardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One data EF as found in the file, with the signature TLV that followed it.
// The pointers refer into the caller's input buffer.
struct CardEf {
    uint16_t fid = 0;
    uint8_t appendix = 0;      // 0 (first generation) or 2 (second generation)
    size_t offset = 0;         // offset of the TLV header in the input
    const uint8_t* data = nullptr;
    size_t size = 0;
    const uint8_t* signature = nullptr;  // null when no signature TLV followed
    size_t signatureSize = 0;
    int generation() const { return appendix == 2 ? 2 : 1; }
};

// Known file identifiers of the driver-card applications.
bool isKnownCardFid(uint16_t fid);

// How the file ended after its last complete element.
enum class CardFileEnd {
    Complete,  // exactly at the end of the last element
    Trailing,  // followed by bytes that start no element (padding, junk)
    Cut,       // followed by an element cut short by the end of the file
};

// Split the download into its data EFs. Skips a leading 0x76 0x06 (a card
// downloaded through a vehicle unit), warns about and skips unknown file
// identifiers and appendices. Once one element has been read, bytes that
// start no further element end the walk as trailing data, and an element
// cut short by the end of the file is left out; either is one warning, and
// `end` (when given) tells which. Throws CardError when the input is not a
// card download or its first element runs past the end. When the file was
// cut short, `cut` (when given) says which element it cut.
std::vector<CardEf> splitCardFile(const std::vector<uint8_t>& in, Log& log, CardFileEnd* end = nullptr,
                                  LeftOut* cut = nullptr);

std::string hex4(uint16_t v);

}  // namespace ddd
