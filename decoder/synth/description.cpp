/*
 * Reads loosely typed description values and turns them into numbers, texts, lists and seconds for
 * the download writers. The keyed readers go through field, so a missing key and a parent that is
 * not a record look alike and end in the default. Only instant refuses input, by throwing
 * DescError.
 */
#include "decoder/synth/description.h"

#include <cmath>
#include <cstdio>

namespace synth::desc {

namespace {

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Years start in March here, so the leap day comes last and needs no special case. For
    // 2024-03-04 doy is 3 and doe 8769, and the result is 5 * 146097 + 8769 - 719468 = 19786 days
    // since 1970-01-01.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

}  // namespace

const kv::Value& field(const kv::Value& v, const char* key) {
    const kv::Record* r = v.record();
    return r ? r->at(key) : kv::nullValue();
}

int64_t num(const kv::Value& v, int64_t dflt) {
    if (v.isInt()) return v.asInt();
    if (v.isDouble()) return int64_t(std::llround(v.asDouble()));
    return dflt;
}
int64_t num(const kv::Value& v, const char* key, int64_t dflt) { return num(field(v, key), dflt); }

double real(const kv::Value& v, const char* key, double dflt) {
    const kv::Value& f = field(v, key);
    if (f.isInt()) return double(f.asInt());
    if (f.isDouble()) return f.asDouble();
    return dflt;
}

std::string text(const kv::Value& v, const char* key, const std::string& dflt) {
    const kv::Value& f = field(v, key);
    return f.isString() ? f.asString() : dflt;
}

const kv::List& list(const kv::Value& v, const char* key) {
    // Static because callers get a reference that must outlive the call.
    static const kv::List empty;
    const kv::Value& f = field(v, key);
    return f.isList() ? f.asList() : empty;
}

uint32_t instant(const kv::Value& v) {
    if (v.isNull()) return 0;
    if (v.isNumber()) return uint32_t(num(v));
    if (!v.isString()) throw DescError("an instant must be a text or a number");
    const std::string& s = v.asString();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    const int n = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &se);
    // Three fields mean midnight and six a full time; five, from a text without seconds, are
    // refused.
    if ((n != 3 && n != 6) || mo < 1 || mo > 12 || d < 1 || d > 31)
        throw DescError("not an instant: \"" + s + "\"");
    return uint32_t(daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + se);
}
uint32_t instant(const kv::Value& v, const char* key) { return instant(field(v, key)); }

}  // namespace synth::desc
