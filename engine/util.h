// Shared helpers over dynamic values: kind views, truth and emptiness,
// number and text rendering, path access, decoded-block access, instants,
// ordering, the guarded section runner and the small field decoders.
// No helper fails on a value of an unexpected kind: it yields its default.
#pragma once

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tables.h"
#include "value.h"

namespace kv {

// ---------------------------------------------------------------- kind views

// The record or list itself, nullptr for any other kind.
const Record* asM(const Value& v);
Record* asM(Value& v);
const List* asL(const Value& v);
List* asL(Value& v);
// The record or list itself, or a shared empty one.
const Record& orMap(const Value& v);
const List& orList(const Value& v);
// The elements of orList(v) that are records, in order.
std::vector<const Record*> listM(const Value& v);
std::vector<Record*> listM(Value& v);
// Records as a list value.
Value toL(std::vector<Record> records);
// listM(summary["days"]) and listM(day["segments"]).
std::vector<const Record*> daysOf(const Record& summary);
std::vector<Record*> daysOf(Record& summary);
std::vector<const Record*> segsOf(const Record& day);
std::vector<Record*> segsOf(Record& day);
// The first element, or null when empty.
const Value& first(const List& l);

// ---------------------------------------------------------- truth, emptiness

bool truthy(const Value& v);
// truthy(r[key]) when the key is present (a present null is false), else d.
bool truthyDefault(const Record& r, std::string_view key, bool d);
// The first truthy argument, or the last argument when none is.
Value or_(std::initializer_list<Value> vals);
template <class... A>
Value or_(const A&... a) {
    return or_({Value(a)...});
}
// null when v is not truthy, else num(v).
Value orNil(const Value& v);
// A block of zeros, blank texts and empty lists counts as absent. A record's
// "verified" entry is ignored.
bool isEmpty(const Value& v);
bool isEmpty(const Record& r);

// ------------------------------------------------------------------- numbers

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
// Integer division rounding toward minus infinity (b != 0).
int64_t floorDiv(int64_t a, int64_t b);
// An integral double: not NaN and equal to its truncation.
bool isIntegral(double d);

// ------------------------------------------------------------------- strings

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

// -------------------------------------------------------------------- access

// One step of a path: a record key or a list index (negative counts from
// the end).
struct PathKey {
    PathKey(std::string_view k) : key(k) {}
    PathKey(const char* k) : key(k) {}
    PathKey(const std::string& k) : key(k) {}
    PathKey(int i) : index(i), isIndex(true) {}
    PathKey(long i) : index(i), isIndex(true) {}
    PathKey(long long i) : index(i), isIndex(true) {}
    PathKey(unsigned i) : index(int64_t(i)), isIndex(true) {}
    PathKey(unsigned long i) : PathKey(static_cast<unsigned long long>(i)) {}
    PathKey(unsigned long long i) : index(i > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(i)), isIndex(true) {}
    std::string_view key;
    int64_t index = 0;
    bool isIndex = false;
};

// Walks the path; null as soon as a step does not apply.
const Value& getPath(const Value& v, std::initializer_list<PathKey> path);
const Value& getPath(const Record& r, std::initializer_list<PathKey> path);
template <class... K>
const Value& get(const Value& v, const K&... path) {
    return getPath(v, {PathKey(path)...});
}
template <class... K>
const Value& get(const Record& r, const K&... path) {
    return getPath(r, {PathKey(path)...});
}

// The entry under name+"_2", name+"_1" or name, the first present and not
// empty; key is the key that matched ("" and null value when none).
struct Picked {
    const Value* ptr = nullptr;
    std::string key;
    const Value& value() const { return ptr ? *ptr : nullValue(); }
    explicit operator bool() const { return ptr != nullptr; }
};
Picked pick(const Record& r, std::string_view name);
Picked pick(const Value& r, std::string_view name);

// The records of a decoded block. Refers to a list already in the input when
// there is one (the input must outlive it), else owns the list it built.
class Recs {
public:
    Recs() = default;
    explicit Recs(const List* ref) : ref_(ref) {}
    explicit Recs(List own) : own_(std::move(own)) {}
    const List& list() const { return ref_ ? *ref_ : own_; }
    List::const_iterator begin() const { return list().begin(); }
    List::const_iterator end() const { return list().end(); }
    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const Value& operator[](size_t i) const { return list()[i]; }

private:
    const List* ref_ = nullptr;
    List own_;
};
Recs recs(const Value& v);
// Standard Base64 with padding; nullopt when the text is not valid.
std::optional<std::string> decodeBase64(std::string_view s);

// ---------------------------------------------------------------------- time

// A span of time with nanosecond resolution.
using Duration = std::chrono::nanoseconds;

// A point in time, UTC, nanosecond resolution, years 1 to 9999 and beyond.
// The default value is the zero instant: 0001-01-01T00:00:00Z.
struct Instant {
    static constexpr int64_t kZeroSec = -62135596800;  // 0001-01-01 in Unix seconds
    int64_t sec = kZeroSec;  // seconds since 1970-01-01T00:00:00Z
    int32_t nsec = 0;        // 0 .. 999'999'999

    static Instant fromUnix(int64_t s, int64_t ns = 0);
    bool isZero() const { return sec == kZeroSec && nsec == 0; }
    auto operator<=>(const Instant&) const = default;
    bool operator==(const Instant&) const = default;
};

Instant operator+(Instant t, Duration d);
Instant operator-(Instant t, Duration d);
// Exact for spans up to about 292 years; wider spans saturate.
Duration operator-(Instant a, Instant b);

// Calendar fields of an instant in UTC (proleptic Gregorian calendar).
struct Civil {
    int64_t year = 1;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int32_t nsec = 0;
};
Civil toCivil(Instant t);
// Out-of-range fields carry over (month 13 is January of the next year).
Instant fromCivil(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int32_t nsec = 0);
// Days since 1970-01-01 of a civil date, and back.
int64_t daysFromCivil(int64_t year, int month, int day);
// 0 = Sunday .. 6 = Saturday.
int weekday(Instant t);
// 00:00 UTC of t's day.
Instant dayStart(Instant t);

// An RFC 3339 text with zone, one without zone (UTC), or a bare date
// (midnight UTC); nullopt for anything else, including non-texts.
std::optional<Instant> parseTS(const Value& v);
std::optional<Instant> parseTS(std::string_view s);
inline std::optional<Instant> parseTS(const std::string& s) { return parseTS(std::string_view(s)); }
inline std::optional<Instant> parseTS(const char* s) { return parseTS(std::string_view(s)); }
// 2024-03-01T06:15:00Z, with six fraction digits when there is a fraction.
std::string iso(Instant t);
// 2024-03-01.
std::string dateISO(Instant t);
// Whole minutes from a to b: truncated to seconds, then floored to minutes.
int64_t mins(Instant a, Instant b);
// "H:MM" with floored hours: -30 gives -1:30.
std::string hmf(int64_t m);
Duration minute(int64_t n);

// ------------------------------------------------------- ordering, identity

// Stable sort of records by a string key, byte-wise; reverse sorts
// descending and still keeps equal keys in their original order. key takes a
// const Record& (non-records are seen as empty records) and returns a
// std::string, or a std::string_view into the record.
template <class KeyFn>
void sortByStr(List& list, KeyFn key, bool reverse = false) {
    using K = std::decay_t<decltype(key(std::declval<const Record&>()))>;
    const size_t n = list.size();
    std::vector<K> keys;
    keys.reserve(n);
    for (const auto& e : list) keys.emplace_back(key(orMap(e)));
    std::vector<size_t> idx(n);
    std::iota(idx.begin(), idx.end(), size_t(0));
    if (reverse)
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return std::string_view(keys[b]) < std::string_view(keys[a]); });
    else
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return std::string_view(keys[a]) < std::string_view(keys[b]); });
    keys.clear();
    List out;
    out.reserve(n);
    for (size_t i : idx) out.push_back(std::move(list[i]));
    list = std::move(out);
}
template <class KeyFn>
void sortByStr(std::vector<Record>& list, KeyFn key, bool reverse = false) {
    using K = std::decay_t<decltype(key(std::declval<const Record&>()))>;
    const size_t n = list.size();
    std::vector<K> keys;
    keys.reserve(n);
    for (const auto& e : list) keys.emplace_back(key(e));
    std::vector<size_t> idx(n);
    std::iota(idx.begin(), idx.end(), size_t(0));
    if (reverse)
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return std::string_view(keys[b]) < std::string_view(keys[a]); });
    else
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return std::string_view(keys[a]) < std::string_view(keys[b]); });
    keys.clear();
    std::vector<Record> out;
    out.reserve(n);
    for (size_t i : idx) out.push_back(std::move(list[i]));
    list = std::move(out);
}

// Key function str(r[key]).
struct ByTime {
    std::string key;
    std::string_view operator()(const Record& r) const { return str(r.at(key)); }
};
inline ByTime byTime(std::string_view key) { return ByTime{std::string(key)}; }

// The record as JSON with sorted keys; 3 and 3.0 print alike.
std::string canon(const Record& r);
std::string canon(const Value& v);
bool containsCanon(const List& list, const Record& r);
bool containsCanon(const std::vector<Record>& list, const Record& r);

// ------------------------------------------------------------ section runner

namespace detail {
void recordSectionFailure(Record& summary, std::string_view title, const std::string& message);
std::string currentExceptionMessage();
}  // namespace detail

// Runs fn(). When it throws, the failure is logged ("section %s: %v"), one
// warning is appended to summary["warnings"] and the result is empty
// (nullopt; false for a fn returning void).
template <class F>
auto safe(Record& summary, std::string_view title, F&& fn) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        try {
            fn();
            return true;
        } catch (...) {
            detail::recordSectionFailure(summary, title, detail::currentExceptionMessage());
            return false;
        }
    } else {
        try {
            return std::optional<R>(fn());
        } catch (...) {
            detail::recordSectionFailure(summary, title, detail::currentExceptionMessage());
            return std::optional<R>();
        }
    }
}

// A failure raised by a helper on malformed input (its what() is the text
// shown after the section title).
struct DataError : std::exception {
    explicit DataError(std::string m) : message(std::move(m)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

// ------------------------------------------------------------ small decoders

// The table's text for toInt(v), else pyStr(v).
std::string lookup(const CodeTable& table, const Value& v);
// Country sign: "" for null, the sign of a known code, "0x%02X" for another
// code, pyStr(v) for a non-number.
std::string nation(const Value& v);
// {number, nation, type, generation} of a card-number record, or null.
// Throws DataError when "full_card_number" is present but not a record.
Value cardNo(const Value& r);
Value cardNo(const Record& r);
// "NUMBER (NATION)", the bare number without nation, "" when blank.
std::string regID(const Value& r);
std::string regID(const Record& r);
// First names and surname joined with a space.
std::string holder(const Value& r);
std::string holder(const Record& r);
// {lat, lon} or null.
Value geo(const Value& r);
Value geo(const Record& r);
// The decoder's signature check result of a block.
bool isVerified(const Value& r);
bool isVerified(const Record& r);

}  // namespace kv
