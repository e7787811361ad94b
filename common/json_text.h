// The text rules of the JSON writer, shared by the Value writer (json.h) and
// the decoder's streaming writer: how a number, an integer and a string are
// written. No HTML escaping unless asked; invalid UTF-8 becomes \ufffd,
// U+2028 and U+2029 are escaped; integral doubles without a fraction, other
// numbers in the shortest form that reads back, exponent form below 1e-6 and
// from 1e21 up; NaN and infinity as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// A number as the writer prints it.
void appendNumber(std::string& out, double d);
void appendInteger(std::string& out, int64_t i);
// s as a quoted JSON string.
void appendString(std::string& out, std::string_view s, bool escapeHTML = false);

}  // namespace kv
