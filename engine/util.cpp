/*
 * Gives tolerant access to loosely typed decoded values, and the text, number and UTC time helpers
 * built on it. Reading a missing or wrongly typed value usually yields null, zero or an empty
 * object, so calls can be nested without checks. Doubles holding whole numbers are turned back
 * into integers where that is exact. Instants are whole seconds since 1970 plus a nanosecond part
 * that fromUnix keeps within one second, and calendar dates go through day numbers. The decoders
 * at the end combine these helpers into card numbers, registrations, names and positions.
 */
#include "util.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "json.h"
#include "log_sink.h"

namespace kv {

// ---------------------------------------------------------------- kind views

namespace {
// A single static object, so references to it stay valid for as long as the program runs.
const Record& emptyRecord() {
    static const Record r;
    return r;
}
const List& emptyList() {
    static const List l;
    return l;
}
}  // namespace

const Record* asM(const Value& v) { return v.record(); }
Record* asM(Value& v) { return v.record(); }
const List* asL(const Value& v) { return v.list(); }
List* asL(Value& v) { return v.list(); }

// The reference leads into v or to the shared empty record, so v must outlive its use; do not pass
// a temporary and keep the result.
const Record& orMap(const Value& v) {
    const Record* r = v.record();
    return r ? *r : emptyRecord();
}

const List& orList(const Value& v) {
    const List* l = v.list();
    return l ? *l : emptyList();
}

// Elements that are not records are dropped, so a position in the result need not match the
// position in the list.
std::vector<const Record*> listM(const Value& v) {
    std::vector<const Record*> out;
    const List& l = orList(v);
    out.reserve(l.size());
    for (const auto& e : l)
        if (const Record* r = e.record()) out.push_back(r);
    return out;
}

// The pointers allow changes in place. Adding to or removing from the list may leave them
// dangling.
std::vector<Record*> listM(Value& v) {
    std::vector<Record*> out;
    if (List* l = v.list()) {
        out.reserve(l->size());
        for (auto& e : *l)
            if (Record* r = e.record()) out.push_back(r);
    }
    return out;
}

Value toL(std::vector<Record> records) {
    List l;
    l.reserve(records.size());
    for (auto& r : records) l.emplace_back(std::move(r));
    return Value(std::move(l));
}

std::vector<const Record*> daysOf(const Record& summary) { return listM(summary.at("days")); }
// Works through find, so a summary without "days" gives an empty vector and is not changed.
std::vector<Record*> daysOf(Record& summary) {
    Value* d = summary.find("days");
    return d ? listM(*d) : std::vector<Record*>{};
}
std::vector<const Record*> segsOf(const Record& day) { return listM(day.at("segments")); }
std::vector<Record*> segsOf(Record& day) {
    Value* s = day.find("segments");
    return s ? listM(*s) : std::vector<Record*>{};
}

const Value& first(const List& l) { return l.empty() ? nullValue() : l.front(); }

// ---------------------------------------------------------- truth, emptiness

bool truthy(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return false;
        case Kind::Bool: return v.asBool();
        case Kind::Int: return v.asInt() != 0;
        case Kind::Double: return v.asDouble() != 0.0;  // NaN != 0 holds
        case Kind::String: return !v.asString().empty();
        case Kind::List: return !v.asList().empty();
        case Kind::Record: return !v.asRecord().empty();
    }
    return true;
}

// The default stands in only for an absent key; a key that is present with null gives false.
bool truthyDefault(const Record& r, std::string_view key, bool d) {
    const Value* v = r.find(key);
    return v ? truthy(*v) : d;
}

// Works like a chain of "or" in Python: the first truthy value wins, else the last one is returned
// as it is. An empty text followed by 0 gives 0.
Value or_(std::initializer_list<Value> vals) {
    if (vals.size() == 0) return Value();
    for (const auto& v : vals)
        if (truthy(v)) return v;
    return *(vals.end() - 1);
}

// Zero, false and empty values become null; others pass through num.
Value orNil(const Value& v) { return truthy(v) ? num(v) : Value(); }

// "verified" is ignored, since a signature result alone does not make a block present: {verified:
// true} is empty. Nested values are checked by the overload for Value, which calls back here for
// records.
bool isEmpty(const Record& r) {
    for (const auto& [k, e] : r)
        if (k != "verified" && !isEmpty(e)) return false;
    return true;
}

// Looks inside containers, unlike truthy: the list [0, ""] is truthy, yet empty here.
bool isEmpty(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return true;
        case Kind::Bool: return !v.asBool();
        case Kind::Int: return v.asInt() == 0;
        case Kind::Double: return v.asDouble() == 0.0;  // NaN is not empty
        case Kind::String: return v.asString().empty();
        case Kind::List:
            for (const auto& e : v.asList())
                if (!isEmpty(e)) return false;
            return true;
        case Kind::Record: return isEmpty(v.asRecord());
    }
    return false;
}

// ------------------------------------------------------------------- numbers

bool isIntegral(double d) { return !std::isnan(d) && d == std::trunc(d); }

namespace {
// Truncation of an integral double, saturated to the int64 range.
int64_t truncToInt64(double d) {
    // The literal rounds to 2^63 as a double, one more than int64 can hold. Casting such a value
    // would be undefined, so it is caught before the cast.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}
}  // namespace

// Accepts only exact whole numbers: 3.0 gives 3, while 3.5 and the text "3" give nothing. Whole
// doubles beyond the int64 range saturate.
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
int64_t iget(const Value& r, std::string_view key) { return iget(orMap(r), key); }

// Below 1e15 a double holds each whole number exactly, so 5.0 becomes 5 without loss. Fractions,
// larger values and infinities stay doubles, and other kinds pass unchanged.
Value num(const Value& v) {
    if (v.isDouble()) {
        double d = v.asDouble();
        if (isIntegral(d) && std::fabs(d) < 1e15) return Value(static_cast<int64_t>(d));
    }
    return v;
}

// Rebuilds lists and records from the inside out and leaves v untouched.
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

// A value with no exact integer form belongs to no set.
bool inInts(const Value& v, std::initializer_list<int64_t> set) {
    auto n = toInt(v);
    if (!n) return false;
    for (int64_t x : set)
        if (x == *n) return true;
    return false;
}

int64_t clamp(int64_t n, int64_t lo, int64_t hi) { return n < lo ? lo : (n > hi ? hi : n); }

// C++ division truncates toward zero, so a quotient with a remainder and unlike signs is lowered
// by one: -7 / 2 gives -3, corrected to -4. Times before 1970 depend on this. b must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// ------------------------------------------------------------------- strings

const std::string& str(const Value& v) {
    // Static, so the returned reference is valid for values that are not texts. For a text it
    // leads into v and lasts no longer than v does.
    static const std::string empty;
    const std::string* s = v.string();
    return s ? *s : empty;
}

namespace {

// Decodes the UTF-8 sequence starting at i; returns its length (1 for an
// invalid byte, which then counts as no white space).
size_t decodeAt(std::string_view s, size_t i, char32_t& cp) {
    unsigned char c = s[i];
    // The top bits of the first byte give the length. For the no-break space, bytes C2 A0, n is 2,
    // the lead contributes 2, and (2 << 6) | 0x20 gives 0xA0. A stray continuation byte gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        // The replacement character is not white space, so trim stops at broken text and keeps it.
        cp = 0xFFFD;
        return 1;
    }
    cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    return n;
}

bool isUnicodeSpace(char32_t c) {
    switch (c) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

// Start of the last UTF-8 sequence ending at end (exclusive).
size_t lastStart(std::string_view s, size_t end) {
    // Expects end to be greater than zero; otherwise the subtraction would wrap around.
    size_t i = end - 1;
    size_t steps = 0;
    // Goes back over three continuation bytes at most, since a UTF-8 sequence has no more than
    // four bytes.
    while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++steps;
    }
    return i;
}

}  // namespace

std::string trim(std::string_view s) {
    size_t b = 0;
    while (b < s.size()) {
        char32_t cp;
        size_t n = decodeAt(s, b, cp);
        if (!isUnicodeSpace(cp)) break;
        b += n;
    }
    size_t e = s.size();
    // Stopping at b keeps a text made only of white space from being walked twice; the result is
    // then empty.
    while (e > b) {
        size_t st = lastStart(s, e);
        char32_t cp;
        size_t n = decodeAt(s, st, cp);
        // When the sequence found does not end exactly at e, the tail is malformed and is kept as
        // it stands.
        if (st + n != e || !isUnicodeSpace(cp)) break;
        e = st;
    }
    return std::string(s.substr(b, e - b));
}

// A value that is not a text gives an empty string, not its printed form.
std::string strip(const Value& v) { return trim(str(v)); }

std::string joinStr(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

namespace {

std::string formatDouble(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
    // Whole numbers are written without a fraction or an exponent: 5.0 gives "5".
    if (isIntegral(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    size_t e = sci.find('e');
    int exp = std::atoi(sci.c_str() + e + 1);
    // The exponent picks the notation: 0.25 is first written 2.5e-01 and then comes out as "0.25",
    // while 1234567.5 has exponent 6 and stays 1.2345675e+06.
    if (exp < -4 || exp >= 6) return sci;  // to_chars writes at least two exponent digits
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

}  // namespace

// Texts are written without quotes, also inside containers: a list of "a" and 1 gives "[a, 1]".
// Comparisons and sort keys rest on this form, so changing it can change orders as well as
// display.
std::string pyStr(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return "None";
        case Kind::Bool: return v.asBool() ? "True" : "False";
        case Kind::Int: return std::to_string(v.asInt());
        case Kind::Double: return formatDouble(v.asDouble());
        case Kind::String: return v.asString();
        case Kind::List: {
            std::string out = "[";
            bool firstItem = true;
            for (const auto& e : v.asList()) {
                if (!firstItem) out += ", ";
                firstItem = false;
                out += pyStr(e);
            }
            return out + "]";
        }
        case Kind::Record: {
            std::string out = "{";
            bool firstItem = true;
            for (const auto& [k, e] : v.asRecord()) {
                if (!firstItem) out += ", ";
                firstItem = false;
                out += k;
                out += ": ";
                out += pyStr(e);
            }
            return out + "}";
        }
    }
    return "";
}

// Turns a list of byte values into text when all are printable ASCII, else into lower-case hex:
// [65, 66] gives "AB" and [0, 255] gives "00ff". Anything but a filled list only passes through
// num.
Value bytesStr(const Value& v) {
    const List* l = v.list();
    if (!l || l->empty()) return num(v);
    std::string bytes;
    bytes.reserve(l->size());
    for (const auto& e : *l) {
        // One element that is not a whole double means the list is not taken as bytes, and it is
        // returned unchanged.
        if (!e.isDouble() || !isIntegral(e.asDouble())) return v;
        // Reducing first keeps the cast within range. The remainder keeps its sign, and the mask
        // then maps -1 to 255.
        double d = std::fmod(e.asDouble(), 256.0);  // keeps the low 8 bits of huge values
        bytes.push_back(static_cast<char>(static_cast<int64_t>(d) & 0xFF));
    }
    bool printable = true;
    for (unsigned char c : bytes)
        if (c < 0x20 || c > 0x7E) {
            printable = false;
            break;
        }
    // The test is made on all bytes before trimming, so a tab or line break anywhere leads to hex.
    if (printable) return Value(trim(bytes));
    static const char* hexd = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += hexd[c >> 4];
        hex += hexd[c & 15];
    }
    return Value(std::move(hex));
}

// -------------------------------------------------------------------- access

namespace {
// Returns null when the container is of the wrong kind, the key is absent or the index is out of
// range.
const Value* step(const Value* cur, const PathKey& k) {
    if (!k.isIndex) {
        const Record* r = cur->record();
        if (!r) return nullptr;
        return r->find(k.key);
    }
    const List* l = cur->list();
    if (!l) return nullptr;
    int64_t n = static_cast<int64_t>(l->size());
    // Negative indices count from the end: in a list of three, -1 becomes 2 and -4 becomes -1,
    // which is refused below.
    int64_t i = k.index < 0 ? k.index + n : k.index;
    if (i < 0 || i >= n) return nullptr;
    return &(*l)[static_cast<size_t>(i)];
}
}  // namespace

// Stops at the first step that leads nowhere and gives the shared null. Otherwise the reference
// leads into v, and an empty path returns v itself.
const Value& getPath(const Value& v, std::initializer_list<PathKey> path) {
    const Value* cur = &v;
    for (const auto& k : path) {
        cur = step(cur, k);
        if (!cur) return nullValue();
    }
    return *cur;
}

const Value& getPath(const Record& r, std::initializer_list<PathKey> path) {
    if (path.size() == 0) {
        // A bare record is not a Value; an empty path cannot return it.
        return nullValue();
    }
    auto it = path.begin();
    // A record has no positions, so a path from it must begin with a key.
    if (it->isIndex) return nullValue();
    const Value* cur = r.find(it->key);
    if (!cur) return nullValue();
    for (++it; it != path.end(); ++it) {
        cur = step(cur, *it);
        if (!cur) return nullValue();
    }
    return *cur;
}

// Tries the suffixes in the order "_2", "_1", none, and takes the first block with content, so an
// empty "_2" block does not hide a filled "_1". The key in the result tells which one was found.
Picked pick(const Record& r, std::string_view name) {
    std::string key;
    for (const char* suffix : {"_2", "_1", ""}) {
        key.assign(name);
        key += suffix;
        const Value* v = r.find(key);
        if (v && !v->isNull() && !isEmpty(*v)) return Picked{v, key};
    }
    return Picked{};
}

Picked pick(const Value& r, std::string_view name) {
    const Record* m = r.record();
    return m ? pick(*m, name) : Picked{};
}

// Strict decoding of the standard alphabet: line breaks are dropped, and any other foreign
// character, or a length that is not a multiple of four, gives nullopt. Empty input gives an empty
// string, not a failure.
std::optional<std::string> decodeBase64(std::string_view s) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string in;
    in.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') in += c;
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (size_t i = 0; i < in.size(); i += 4) {
        // Padding is recognised only in the last group. Elsewhere "=" has no value in val and
        // fails the decoding.
        bool last = i + 4 == in.size();
        int pad = 0;
        if (last) {
            if (in[i + 3] == '=') ++pad;
            if (pad && in[i + 2] == '=') ++pad;
        }
        int q[4];
        for (int k = 0; k < 4 - pad; ++k) {
            q[k] = val(in[i + k]);
            if (q[k] < 0) return std::nullopt;
        }
        for (int k = 4 - pad; k < 4; ++k) q[k] = 0;
        // Four 6-bit values make three bytes, and each padding sign drops one of them. "TWE="
        // gives 19, 22, 4 and 0, from which only the two bytes "Ma" are written.
        uint32_t n = (uint32_t(q[0]) << 18) | (uint32_t(q[1]) << 12) | (uint32_t(q[2]) << 6) | uint32_t(q[3]);
        out += char((n >> 16) & 0xFF);
        if (pad < 2) out += char((n >> 8) & 0xFF);
        if (pad < 1) out += char(n & 0xFF);
    }
    return out;
}

// Brings the shapes in which blocks arrive to one sequence: null gives none, a list its elements,
// and any other plain value becomes a single element.
Recs recs(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return Recs();
        case Kind::List: return Recs(&v.asList());
        case Kind::Record: {
            const Value* r = v.asRecord().find("records");
            // A record without "records" is itself the one entry.
            if (!r) return Recs(List{v});
            if (r->isNull()) return Recs();
            if (r->isList()) return Recs(&r->asList());
            if (r->isString()) {
                // Text under "records" is taken as Base64 of raw bytes. They come out as doubles,
                // the form bytesStr expects; text that does not decode gives no entries.
                auto bytes = decodeBase64(r->asString());
                if (!bytes) return Recs();
                List out;
                out.reserve(bytes->size());
                for (unsigned char c : *bytes) out.emplace_back(double(c));
                return Recs(std::move(out));
            }
            if (truthy(*r)) return Recs(List{*r});
            return Recs();
        }
        default: return Recs(List{v});
    }
}

// ---------------------------------------------------------------------- time

namespace {
constexpr int64_t kNanos = 1'000'000'000;
}

// Carries whole seconds out of ns, so that nsec ends up between 0 and 999999999 even for negative
// input: 5 s and -1 ns become 4 s and 999999999 ns.
Instant Instant::fromUnix(int64_t s, int64_t ns) {
    s += floorDiv(ns, kNanos);
    ns -= floorDiv(ns, kNanos) * kNanos;
    Instant t;
    t.sec = s;
    t.nsec = static_cast<int32_t>(ns);
    return t;
}

// Seconds and remainder are added separately, which keeps the nanoseconds small; fromUnix settles
// a remainder that is negative or passes one second.
Instant operator+(Instant t, Duration d) { return Instant::fromUnix(t.sec + d.count() / kNanos, t.nsec + d.count() % kNanos); }
Instant operator-(Instant t, Duration d) { return Instant::fromUnix(t.sec - d.count() / kNanos, t.nsec - d.count() % kNanos); }

Duration operator-(Instant a, Instant b) {
    int64_t s = a.sec - b.sec;
    int64_t n = int64_t(a.nsec) - int64_t(b.nsec);
    // A 64-bit count of nanoseconds spans about 292 years. Larger distances are cut to the extreme
    // values, as the multiplication below would overflow.
    constexpr int64_t lim = INT64_MAX / kNanos - 1;
    if (s > lim) return Duration(INT64_MAX);
    if (s < -lim) return Duration(INT64_MIN);
    return Duration(s * kNanos + n);
}

int64_t daysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Each 400-year era has 146097 days, and the last constant makes 1970-01-01 day 0. For that
    // date era is 4, yoe 369 and doy 306, so doe is 135080, and 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

namespace {
// The inverse of daysFromCivil, with the same March-based year; the last line moves January and
// February back into the following calendar year.
void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be from 1 to 12, as it indexes the table.
int daysIn(int64_t y, int m) {
    static const int dm[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : dm[m - 1];
}
}  // namespace

Civil toCivil(Instant t) {
    Civil c;
    int64_t days = floorDiv(t.sec, 86400);
    // Flooring keeps rem between 0 and 86399 before 1970 too: second -1 is day -1 with rem 86399,
    // that is 23:59:59.
    int64_t rem = t.sec - days * 86400;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rem / 3600);
    c.minute = static_cast<int>(rem / 60 % 60);
    c.second = static_cast<int>(rem % 60);
    c.nsec = t.nsec;
    return c;
}

// Values outside their usual range roll over: month 13 is January of the next year, and day 0 the
// last day of the month before. Input that must be a real date has to be checked beforehand, as
// parseDate does.
Instant fromCivil(int64_t year, int month, int day, int hour, int minute, int second, int32_t nsec) {
    int64_t m0 = int64_t(month) - 1;
    year += floorDiv(m0, 12);
    m0 -= floorDiv(m0, 12) * 12;
    int64_t days = daysFromCivil(year, static_cast<int>(m0 + 1), 1) + (int64_t(day) - 1);
    return Instant::fromUnix(days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second, nsec);
}

int weekday(Instant t) {
    int64_t days = floorDiv(t.sec, 86400);
    // Sunday is 0, so day 0 gives 4. Adding 7 lifts the negative remainder of earlier days: day -1
    // gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

// Midnight in UTC; flooring also gives the start of the day, not its end, for times before 1970.
Instant dayStart(Instant t) { return Instant::fromUnix(floorDiv(t.sec, 86400) * 86400); }

namespace {

// A reading position in a text. lit and digits move it only when they match, so a failed attempt
// leaves it in place for another try.
struct Cursor {
    std::string_view s;
    size_t i = 0;
    bool done() const { return i >= s.size(); }
    bool lit(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool digits(int n, int& out) {
        if (i + size_t(n) > s.size()) return false;
        int v = 0;
        for (int k = 0; k < n; ++k) {
            char c = s[i + k];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        i += n;
        out = v;
        return true;
    }
};

bool parseDate(Cursor& c, int& y, int& m, int& d) {
    if (!c.digits(4, y) || !c.lit('-') || !c.digits(2, m) || !c.lit('-') || !c.digits(2, d)) return false;
    // The month is checked before daysIn uses it as an index, so the order of these tests matters.
    return m >= 1 && m <= 12 && d >= 1 && d <= daysIn(y, m);
}

// hh:mm:ss with an optional fraction; nanoseconds in ns.
bool parseTime(Cursor& c, int& h, int& mi, int& sec, int32_t& ns) {
    if (!c.digits(2, h) || !c.lit(':') || !c.digits(2, mi) || !c.lit(':') || !c.digits(2, sec)) return false;
    if (h > 23 || mi > 59 || sec > 59) return false;
    ns = 0;
    // A point or comma counts only with a digit after it. Otherwise it is left unread, and parseTS
    // then refuses the text.
    if (c.i + 1 < c.s.size() && (c.s[c.i] == '.' || c.s[c.i] == ',') && c.s[c.i + 1] >= '0' &&
        c.s[c.i + 1] <= '9') {
        ++c.i;
        int n = 0;
        while (!c.done() && c.s[c.i] >= '0' && c.s[c.i] <= '9') {
            // Digits after the ninth are read but dropped, which also keeps ns within 32 bits.
            if (n < 9) {
                ns = ns * 10 + (c.s[c.i] - '0');
                ++n;
            }
            ++c.i;
        }
        // Fills up to nine digits: ".5" is read as 5 with n = 1 and grows to 500000000.
        for (; n < 9; ++n) ns *= 10;
    }
    return true;
}

}  // namespace

// Accepts a bare date as midnight, and a date with a time followed by nothing, "Z" or an offset;
// without a zone the time is taken as UTC. Anything left over makes the result nullopt.
std::optional<Instant> parseTS(std::string_view s) {
    if (s.empty()) return std::nullopt;
    Cursor c{s};
    int y, m, d;
    if (!parseDate(c, y, m, d)) return std::nullopt;
    if (c.done()) return fromCivil(y, m, d);
    if (!c.lit('T')) return std::nullopt;
    int h, mi, sec;
    int32_t ns;
    if (!parseTime(c, h, mi, sec, ns)) return std::nullopt;
    Instant t = fromCivil(y, m, d, h, mi, sec, ns);
    if (c.done()) return t;
    if (c.lit('Z')) return c.done() ? std::optional<Instant>(t) : std::nullopt;
    // Text remains at this point, so the index is in range.
    char sign = s[c.i];
    if (sign != '+' && sign != '-') return std::nullopt;
    ++c.i;
    int oh, om;
    if (!c.digits(2, oh) || !c.lit(':') || !c.digits(2, om) || !c.done()) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    int64_t off = int64_t(oh) * 3600 + int64_t(om) * 60;
    // Local time runs ahead of UTC for a positive offset, so the offset is subtracted:
    // 12:00:00+02:00 becomes 10:00:00Z.
    return Instant::fromUnix(t.sec - (sign == '+' ? off : -off), t.nsec);
}

std::optional<Instant> parseTS(const Value& v) {
    const std::string* s = v.string();
    if (!s) return std::nullopt;
    return parseTS(*s);
}

namespace {
// The width counts digits only, with the sign in front: -5 at width 2 gives "-05". Longer numbers
// are not cut.
void appendPadded(std::string& out, int64_t v, int width) {
    char buf[24];
    if (v < 0) {
        out += '-';
        v = -v;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (int k = int(r.ptr - buf); k < width; ++k) out += '0';
    out.append(buf, r.ptr);
}
void appendDate(std::string& out, const Civil& c) {
    appendPadded(out, c.year, 4);
    out += '-';
    appendPadded(out, c.month, 2);
    out += '-';
    appendPadded(out, c.day, 2);
}
}  // namespace

std::string dateISO(Instant t) {
    std::string out;
    out.reserve(10);
    appendDate(out, toCivil(t));
    return out;
}

std::string iso(Instant t) {
    Civil c = toCivil(t);
    std::string out;
    out.reserve(27);
    appendDate(out, c);
    out += 'T';
    appendPadded(out, c.hour, 2);
    out += ':';
    appendPadded(out, c.minute, 2);
    out += ':';
    appendPadded(out, c.second, 2);
    if (c.nsec != 0) {
        out += '.';
        // The fraction is cut to microseconds, not rounded, and has six digits whenever it is
        // written.
        appendPadded(out, c.nsec / 1000, 6);
    }
    out += 'Z';
    return out;
}

// Whole minutes from a to b, negative when b is earlier.
int64_t mins(Instant a, Instant b) {
    int64_t s = b.sec - a.sec;
    int64_t n = int64_t(b.nsec) - int64_t(a.nsec);
    // Truncate s + n/1e9 toward zero; |n| < 1e9.
    if (s > 0 && n < 0) --s;
    else if (s < 0 && n > 0) ++s;
    // The seconds were cut toward zero, but the minutes are floored: 90 s gives 1, -30 s gives -1.
    // A span of 60 s less one nanosecond counts as 59 s and gives 0.
    return floorDiv(s, 60);
}

// Hours are not wrapped at 24 and only minutes are padded: 125 gives "2:05" and 1500 gives
// "25:00".
std::string hmf(int64_t m) {
    int64_t h = floorDiv(m, 60);
    int64_t r = m - 60 * h;
    std::string out = std::to_string(h);
    out += ':';
    appendPadded(out, r, 2);
    return out;
}

Duration minute(int64_t n) { return Duration(n * 60 * kNanos); }

// ------------------------------------------------------- ordering, identity

std::string canon(const Record& r) {
    std::string out;
    appendJSON(out, r);
    return out;
}

// The JSON text serves as the identity of a value: two values count as the same when their texts
// are equal.
std::string canon(const Value& v) { return toJSON(v); }

bool containsCanon(const List& list, const Record& r) {
    // The text of the sought record is made once; those of the elements are made in turn until one
    // matches.
    const std::string c = canon(r);
    for (const auto& e : list)
        if (const Record* m = e.record())
            if (canon(*m) == c) return true;
    return false;
}

bool containsCanon(const std::vector<Record>& list, const Record& r) {
    const std::string c = canon(r);
    for (const auto& m : list)
        if (canon(m) == c) return true;
    return false;
}

// ------------------------------------------------------------ section runner

namespace detail {

// Call it only from within a catch block: the bare throw raises the current exception again to
// learn its type, and with none active it ends the program.
std::string currentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

void recordSectionFailure(Record& summary, std::string_view title, const std::string& message) {
    std::string line = "section ";
    line += title;
    line += ": ";
    line += message;
    logLine(line);
    Value& w = summary["warnings"];
    // A missing or wrongly typed "warnings" is replaced by an empty list, so the message can be
    // added in any case.
    if (!w.isList()) w = List{};
    std::string text = "Секция „";
    text += title;
    text += "“ не можа да се обработи: ";
    text += message;
    w.asList().emplace_back(std::move(text));
}

}  // namespace detail

// ------------------------------------------------------------ small decoders

std::string lookup(const CodeTable& table, const Value& v) {
    // A code absent from the table, or a value that is no integer, is shown as its own text: an
    // unlisted 99 gives "99".
    if (auto n = toInt(v))
        if (const std::string_view* t = table.find(*n)) return std::string(*t);
    return pyStr(v);
}

std::string nation(const Value& v) {
    // Null gives an empty text, not the "None" that pyStr would write.
    if (v.isNull()) return "";
    if (auto n = toInt(v)) {
        if (const std::string_view* t = nationTable().find(*n)) return std::string(*t);
        char buf[32];
        // An unlisted code is shown in hex with at least two digits: 5 gives 0x05 and -1 gives
        // 0x-01. Adding one before the negation keeps the smallest int64 from overflowing.
        if (*n < 0)
            std::snprintf(buf, sizeof buf, "0x-%02llX", static_cast<unsigned long long>(-(*n + 1)) + 1ULL);
        else
            std::snprintf(buf, sizeof buf, "0x%02llX", static_cast<unsigned long long>(*n));
        return buf;
    }
    return pyStr(v);
}

Value cardNo(const Record& outer) {
    // Taken from the outer record, because r may move to the nested one below.
    Value generation = num(outer.at("generation"));
    const Record* r = &outer;
    if (const Value* full = outer.find("full_card_number")) {
        r = full->record();
        // An absent "full_card_number" means the fields are in the outer record itself; one of the
        // wrong type is an error and ends the caller's work.
        if (!r) throw DataError("full_card_number is not an object");
    }
    std::string number = strip(r->at("card_number"));
    // Without a number the result is null, even if the nation or type is filled.
    if (number.empty()) return Value();
    Record out;
    out.reserve(4);
    out.set("generation", std::move(generation));
    out.set("nation", nation(r->at("card_issuing_member_state")));
    out.set("number", std::move(number));
    out.set("type", lookup(equipmentTypeTable(), r->at("card_type")));
    return Value(std::move(out));
}

Value cardNo(const Value& r) {
    const Record* m = r.record();
    return m ? cardNo(*m) : Value();
}

std::string regID(const Record& r) {
    std::string number = strip(r.at("vehicle_registration_number"));
    if (number.empty()) return "";
    std::string n = nation(r.at("vehicle_registration_nation"));
    // The brackets are left out when there is no nation to show, so the number stands alone.
    if (n.empty() || n == "—") return number;
    return number + " (" + n + ")";
}

std::string regID(const Value& r) {
    const Record* m = r.record();
    return m ? regID(*m) : "";
}

// Joins first names and surname with a space, and leaves the space out when either is blank.
std::string holder(const Record& r) {
    std::string f = strip(r.at("holder_first_names"));
    std::string s = strip(r.at("holder_surname"));
    if (f.empty()) return s;
    if (s.empty()) return f;
    return f + " " + s;
}

std::string holder(const Value& r) {
    const Record* m = r.record();
    return m ? holder(*m) : "";
}

Value geo(const Record& outer) {
    const Record* r = &outer;
    if (const Value* g = outer.find("geo_coordinates")) {
        r = g->record();
        // Coordinates that are present but not a record give null; the outer fields are not tried
        // instead.
        if (!r) return Value();
    }
    const Value& lat = r->at("latitude");
    const Value& lon = r->at("longitude");
    if (lat.isNull() || lon.isNull()) return Value();
    // Both at zero means that no position was recorded. A single zero is kept, as points on the
    // equator or the zero meridian have one.
    if (!truthy(lat) && !truthy(lon)) return Value();
    Record out;
    out.reserve(2);
    out.set("lat", num(lat));
    out.set("lon", num(lon));
    return Value(std::move(out));
}

Value geo(const Value& r) {
    const Record* m = r.record();
    return m ? geo(*m) : Value();
}

// A missing result counts as not verified.
bool isVerified(const Record& r) { return truthy(r.at("verified")); }
bool isVerified(const Value& r) {
    const Record* m = r.record();
    return m && isVerified(*m);
}

}  // namespace kv
