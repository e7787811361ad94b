// JSON text <-> Value.
// Reading: every number becomes a double (as the decoder's output is read);
// nesting is capped so hostile input cannot exhaust the stack.
// Writing: keys in ascending byte order, no HTML escaping unless asked,
// integral doubles without a fraction, other numbers in the shortest form
// that reads back, exponent form below 1e-6 and from 1e21 up.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "json_text.h"
#include "value.h"

namespace kv {

struct JsonError {
    size_t offset = 0;
    std::string message;
};

struct JsonReadOptions {
    // A list under one of these keys whose items are all whole numbers
    // 0..255, written as plain digits, is read as a ByteList; any other list
    // there as usual.
    std::span<const std::string_view> byteListKeys;
};

// How the decoder's output is read, by the host and by all that reads it as
// the host does: its long lists of bytes (a signature's, a unit's number per
// second of speed) become ByteLists. Nothing reads a signature's bytes, and a
// year of speed is millions of numbers.
inline constexpr std::string_view kDecoderByteLists[] = {"signature", "speeds_per_second"};
inline constexpr JsonReadOptions kDecoderOutputRead{kDecoderByteLists};

// Returns false and fills err on malformed input; out is untouched then.
bool parseJSON(std::string_view text, Value& out, JsonError* err = nullptr);
bool parseJSON(std::string_view text, Value& out, JsonError* err, const JsonReadOptions& opt);

struct JsonWriteOptions {
    // Write <, > and & as \u003c, \u003e, \u0026 (for JSON embedded in HTML).
    bool escapeHTML = false;
};

void appendJSON(std::string& out, const Value& v, JsonWriteOptions opt = {});
void appendJSON(std::string& out, const Record& r, JsonWriteOptions opt = {});
std::string toJSON(const Value& v, JsonWriteOptions opt = {});

}  // namespace kv
