// What a transfer must look like before it is read: its lists fit the
// input, its day, time and speed-block dates are real dates (speed blocks in
// time order), and its identification (vehicle identification number, card
// numbers, part and approval numbers) is printable text. Random bytes that
// happen to begin with 0x76 and a known transfer type are refused here, in
// time bounded by a few reads per transfer, without decoding anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decoder/byte_reader.h"

namespace ddd::vu {

// The outline of the transfer that starts with 0x76 at pos: where it ends
// when its lengths fit the input, and why it is no transfer otherwise.
struct Outline {
    bool fits = false;       // its lists and arrays lie within the input
    size_t end = 0;          // one past its signature, when it fits
    const char* implausible = nullptr;  // a value no unit writes, when one was seen
    size_t implausibleAt = 0;           // its offset in the input
    size_t steps = 0;        // record arrays walked (second generation)
    // When it does not fit: need bytes at shortAt, where only have follow;
    // or a second-generation transfer that ends without its signature.
    size_t shortAt = 0, shortNeed = 0, shortHave = 0;
    bool unsignedEnd = false;
};

// "unprintable card number at offset 1234".
std::string implausibility(const Outline& o);
// What an outline that does not fit ran out of, in the words of the reader:
// "truncated data: need 516 bytes at offset 2000, have 100".
std::string shortfall(const Outline& o, uint8_t trep);

// Reads only lengths and the values named above. A second-generation
// transfer walks at most maxSteps record arrays (fits is false beyond).
Outline outlineTransfer(const Bytes& in, size_t pos, size_t maxSteps = size_t(-1));

// A time (seconds since 1970) that a unit can have recorded: 2000 to 2069.
bool plausibleTime(uint32_t seconds);
// Every byte is printable ASCII or the filler 0x00 / 0xFF.
bool printableText(const uint8_t* p, size_t n);

}  // namespace ddd::vu
