// Numbers read from dynamic values: integers from integral doubles, clamping
// and floored division.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/value.h"

namespace kv {

// Integers, booleans (1/0) and integral doubles; nullopt for the rest.
std::optional<int64_t> toInt(const Value& v);
// toInt(r[key]) or 0.
int64_t iget(const Record& r, std::string_view key);
int64_t iget(const Value& r, std::string_view key);
// An integral double below 1e15 in magnitude becomes the equal integer.
Value num(const Value& v);
// num through lists and records; the input is left untouched.
Value numDeep(const Value& v);
bool inInts(const Value& v, std::initializer_list<int64_t> set);
int64_t clamp(int64_t n, int64_t lo, int64_t hi);
// An integral double: not NaN and equal to its truncation.
bool isIntegral(double d);

}  // namespace kv
