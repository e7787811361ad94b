/*
 * Reads numbers out of dynamic values without ever casting a double that does not fit. isIntegral
 * decides which doubles count as integers, toInt builds on it, and iget and inInts build on toInt.
 * iget turns an unreadable value into 0, while inInts treats it as no match.
 */
#include "numbers.h"

#include <cmath>

#include "engine/core/value_views.h"

namespace kv {

// Infinity equals its own truncation and passes, so toInt gives the int64 limit for it.
bool isIntegral(double d) { return !std::isnan(d) && d == std::trunc(d); }

namespace {
// Truncation of an integral double, saturated to the int64 range.
int64_t truncToInt64(double d) {
    // The literal rounds up to 2^63, the first double too large for int64; casting it would be
    // undefined.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}
}  // namespace

std::optional<int64_t> toInt(const Value& v) {
    switch (v.kind()) {
        case Kind::Int: return v.asInt();
        case Kind::Bool: return v.asBool() ? 1 : 0;
        case Kind::Double:
            if (isIntegral(v.asDouble())) return truncToInt64(v.asDouble());
            return std::nullopt;
        default: return std::nullopt;
    }
}

int64_t iget(const Record& r, std::string_view key) { return toInt(r.at(key)).value_or(0); }
int64_t iget(const Value& r, std::string_view key) { return iget(orRecord(r), key); }

Value num(const Value& v) {
    if (v.isDouble()) {
        double d = v.asDouble();
        // Below 1e15 a double holds each integer exactly: 3.0 becomes 3, while 2.5 and 1e15 stay
        // doubles.
        if (isIntegral(d) && std::fabs(d) < 1e15) return Value(static_cast<int64_t>(d));
    }
    return v;
}

Value numDeep(const Value& v) {
    if (const List* l = v.list()) {
        List out;
        out.reserve(l->size());
        for (const auto& e : *l) out.push_back(numDeep(e));
        return Value(std::move(out));
    }
    if (const Record* r = v.record()) {
        Record out;
        out.reserve(r->size());
        for (const auto& [k, e] : *r) out.set(k, numDeep(e));  // keys arrive in order: appends
        return Value(std::move(out));
    }
    return num(v);
}

bool inInts(const Value& v, std::initializer_list<int64_t> set) {
    auto n = toInt(v);
    if (!n) return false;
    for (int64_t x : set)
        if (x == *n) return true;
    return false;
}

int64_t clamp(int64_t n, int64_t lo, int64_t hi) { return n < lo ? lo : (n > hi ? hi : n); }

}  // namespace kv
