// Civil time of the zone "Europe/Sofia", carried by the program itself.
// Night work is measured in this zone; every other rule works in UTC.
//
// The rules cover every instant a tachograph can record (1970 onward):
// EET (+02:00) all year until 1979, the Bulgarian and Central/Eastern
// European summer-time rules of 1979-1996, and the EU rule since 1997
// (summer time from the last Sunday of March to the last Sunday of October,
// both switches at 01:00 UTC).
#pragma once

#include <cstdint>

namespace kv::sofia {

// One stretch of constant offset: [start, end) in UTC seconds since 1970.
struct OffsetSpan {
    int offset = 0;       // seconds east of UTC
    int64_t start = 0;    // first second with this offset
    int64_t end = 0;      // first second after it
};

// The offset in force at a UTC instant (seconds since 1970), with the span
// of UTC seconds over which it holds.
OffsetSpan lookup(int64_t utcSeconds);

inline int offsetAt(int64_t utcSeconds) { return lookup(utcSeconds).offset; }

// The UTC instant of a local wall-clock time (seconds since 1970 counted
// on the local clock). A wall time that does not exist (skipped at the
// start of summer time) or that exists twice is resolved like this: take
// the offset in force at the wall time read as UTC; keep it when the
// resulting instant lies in that offset's span, otherwise use the offset in
// force at the resulting instant.
int64_t localToUTC(int64_t localSeconds);

}  // namespace kv::sofia
