// Texts of dynamic values: white space, joining, and how raw codes and byte
// arrays are shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"

namespace kv {

// The text itself, or "" for any other kind.
const std::string& str(const Value& v);
// str(v) without leading and trailing Unicode white space.
std::string strip(const Value& v);
std::string trim(std::string_view s);
std::string joinStr(const std::vector<std::string>& parts, std::string_view sep);
// How a raw code or value is shown: None, True/False, integers without a
// fraction, other doubles in shortest form (exponent form below 1e-4 and
// from 1e6 up), texts unchanged.
std::string pyStr(const Value& v);
// A decoded byte array (list of integral doubles): printable ASCII as trimmed
// text, anything else as lower-case hex. Other values: num(v), or v itself
// when an element is not an integral double.
Value bytesStr(const Value& v);

}  // namespace kv
