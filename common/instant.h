// Instants (UTC, nanoseconds), civil dates, and the iso texts the summary
// stores them as.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value.h"

namespace kv {

// Integer division rounding toward minus infinity (b != 0).
int64_t floorDiv(int64_t a, int64_t b);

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

}  // namespace kv
