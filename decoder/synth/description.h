// Reading the JSON descriptions of synthetic downloads: absent or mistyped
// keys fall back to defaults, malformed instants throw DescError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/value.h"

namespace synth::desc {

struct DescError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value under key in a record; null for anything else.
const kv::Value& field(const kv::Value& v, const char* key);

// Numbers rounded to integers; dflt for anything that is not a number.
int64_t num(const kv::Value& v, int64_t dflt = 0);
int64_t num(const kv::Value& v, const char* key, int64_t dflt = 0);

double real(const kv::Value& v, const char* key, double dflt = 0);
std::string text(const kv::Value& v, const char* key, const std::string& dflt = "");
const kv::List& list(const kv::Value& v, const char* key);

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SSZ" (or seconds) to seconds; 0 when absent.
uint32_t instant(const kv::Value& v);
uint32_t instant(const kv::Value& v, const char* key);

}  // namespace synth::desc
