/*
 * Converts between instants, calendar fields and text, all in UTC. Text is read through a cursor
 * into calendar fields, which become a day count and then seconds; writing runs the same path
 * backwards through toCivil. Rounding down with floorDiv is what makes times before 1970 work
 * throughout, and fromUnix is where nanoseconds are brought back into 0 to 999,999,999. Parsing
 * reports bad text as nullopt, whereas fromCivil accepts out-of-range fields and carries them
 * over.
 */
#include "instant.h"

#include <charconv>
#include <cstdio>

namespace kv {

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // C++ division truncates toward zero, so an inexact quotient of operands with different signs
    // is one too high: -1 / 86400 gives 0 and becomes -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

namespace {
constexpr int64_t kNanos = 1'000'000'000;
}

Instant Instant::fromUnix(int64_t s, int64_t ns) {
    // Moves whole seconds out of ns, also for negative input: s = 5, ns = -1 becomes 4 s and
    // 999,999,999 ns.
    s += floorDiv(ns, kNanos);
    ns -= floorDiv(ns, kNanos) * kNanos;
    Instant t;
    t.sec = s;
    t.nsec = static_cast<int32_t>(ns);
    return t;
}

// Splitting the duration first keeps the nanosecond sum small; it may be negative or exceed a
// second, which fromUnix settles.
Instant operator+(Instant t, Duration d) { return Instant::fromUnix(t.sec + d.count() / kNanos, t.nsec + d.count() % kNanos); }
Instant operator-(Instant t, Duration d) { return Instant::fromUnix(t.sec - d.count() / kNanos, t.nsec - d.count() % kNanos); }

Duration operator-(Instant a, Instant b) {
    int64_t s = a.sec - b.sec;
    int64_t n = int64_t(a.nsec) - int64_t(b.nsec);
    // One second below the largest span that fits, so that adding n to the product cannot
    // overflow.
    constexpr int64_t lim = INT64_MAX / kNanos - 1;
    if (s > lim) return Duration(INT64_MAX);
    if (s < -lim) return Duration(INT64_MIN);
    return Duration(s * kNanos + n);
}

// Counts years from March, so the leap day comes last and month lengths follow one formula. An era
// is 400 years or 146097 days. For 1970-01-01, y becomes 1969, era 4, yoe 369, mp 10, doy 306 and
// doe 135080; 584388 + 135080 - 719468 gives 0.
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

namespace {
void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, where 146000 would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous March-based year, so they get the year
    // back here.
    y = yoe + era * 400 + (m <= 2);
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table, so callers must have checked that it is 1 to 12.
int daysIn(int64_t y, int m) {
    static const int dm[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : dm[m - 1];
}
}  // namespace

Civil toCivil(Instant t) {
    Civil c;
    // Rounding down keeps rem in 0 to 86399: second -1 is day -1 with rem 86399, that is
    // 1969-12-31 23:59:59.
    int64_t days = floorDiv(t.sec, 86400);
    int64_t rem = t.sec - days * 86400;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rem / 3600);
    c.minute = static_cast<int>(rem / 60 % 60);
    c.second = static_cast<int>(rem % 60);
    c.nsec = t.nsec;
    return c;
}

Instant fromCivil(int64_t year, int month, int day, int hour, int minute, int second, int32_t nsec) {
    int64_t m0 = int64_t(month) - 1;
    // Month 0 gives m0 = -1, which turns into December of the previous year.
    year += floorDiv(m0, 12);
    m0 -= floorDiv(m0, 12) * 12;
    // The day is added as an offset from the first of the month, so January 32 lands on February
    // 1.
    int64_t days = daysFromCivil(year, static_cast<int>(m0 + 1), 1) + (int64_t(day) - 1);
    return Instant::fromUnix(days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second, nsec);
}

int weekday(Instant t) {
    int64_t days = floorDiv(t.sec, 86400);
    // The remainder can be as low as -6; adding 7 keeps the sum positive. Day -5 gives (-5 + 7 +
    // 4) % 7 = 6, a Saturday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

Instant dayStart(Instant t) { return Instant::fromUnix(floorDiv(t.sec, 86400) * 86400); }

namespace {

// A reading position in a borrowed text. A failed lit or digits leaves the position where it was.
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
        // Checking the length first keeps the loop below inside the text.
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
    // The month is tested before daysIn uses it as an index.
    return m >= 1 && m <= 12 && d >= 1 && d <= daysIn(y, m);
}

// hh:mm:ss with an optional fraction; nanoseconds in ns.
bool parseTime(Cursor& c, int& h, int& mi, int& sec, int32_t& ns) {
    if (!c.digits(2, h) || !c.lit(':') || !c.digits(2, mi) || !c.lit(':') || !c.digits(2, sec)) return false;
    if (h > 23 || mi > 59 || sec > 59) return false;
    ns = 0;
    // The separator is consumed only when a digit follows; a lone point stays unread and makes
    // parseTS refuse the text.
    if (c.i + 1 < c.s.size() && (c.s[c.i] == '.' || c.s[c.i] == ',') && c.s[c.i + 1] >= '0' &&
        c.s[c.i + 1] <= '9') {
        ++c.i;
        int n = 0;
        while (!c.done() && c.s[c.i] >= '0' && c.s[c.i] <= '9') {
            // Digits past the ninth are skipped, not rounded, which also keeps ns within 32 bits.
            if (n < 9) {
                ns = ns * 10 + (c.s[c.i] - '0');
                ++n;
            }
            ++c.i;
        }
        // Scales short fractions to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
        // times to 500,000,000.
        for (; n < 9; ++n) ns *= 10;
    }
    return true;
}

}  // namespace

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
    // The text is not used up at this point, so the index is valid.
    char sign = s[c.i];
    if (sign != '+' && sign != '-') return std::nullopt;
    ++c.i;
    int oh, om;
    if (!c.digits(2, oh) || !c.lit(':') || !c.digits(2, om) || !c.done()) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    int64_t off = int64_t(oh) * 3600 + int64_t(om) * 60;
    // A positive offset means local time is ahead of UTC, so it is subtracted: 08:15:00+02:00
    // becomes 06:15:00Z.
    return Instant::fromUnix(t.sec - (sign == '+' ? off : -off), t.nsec);
}

std::optional<Instant> parseTS(const Value& v) {
    const std::string* s = v.string();
    if (!s) return std::nullopt;
    return parseTS(*s);
}

namespace {
// The width counts digits without the sign, so -5 at width 4 gives -0005; longer numbers are
// written in full.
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

namespace {

// Two digits of v (0..99) at p.
inline void put2(char* p, int v) {
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

}  // namespace

std::string iso(Instant t) {
    Civil c = toCivil(t);
    // put2 handles two digits without a sign, so other years and fractions take the slower path
    // below.
    if (c.year >= 0 && c.year <= 9999 && c.nsec == 0) {
        // The usual case, written into its place at once.
        char buf[20] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                        'T', '0', '0', ':', '0', '0', ':', '0', '0', 'Z'};
        put2(buf, int(c.year / 100));
        put2(buf + 2, int(c.year % 100));
        put2(buf + 5, c.month);
        put2(buf + 8, c.day);
        put2(buf + 11, c.hour);
        put2(buf + 14, c.minute);
        put2(buf + 17, c.second);
        // The buffer has no terminating zero, so its length must be passed.
        return std::string(buf, sizeof buf);
    }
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
        // Digits below a microsecond are cut off; 500 ns is written as .000000.
        appendPadded(out, c.nsec / 1000, 6);
    }
    out += 'Z';
    return out;
}

int64_t mins(Instant a, Instant b) {
    int64_t s = b.sec - a.sec;
    int64_t n = int64_t(b.nsec) - int64_t(a.nsec);
    // Truncate s + n/1e9 toward zero; |n| < 1e9.
    if (s > 0 && n < 0) --s;
    else if (s < 0 && n > 0) ++s;
    // The seconds were truncated but the minutes round down, so -0.5 s gives 0 while -1 s gives
    // -1.
    return floorDiv(s, 60);
}

std::string hmf(int64_t m) {
    int64_t h = floorDiv(m, 60);
    // With floored hours the rest stays in 0 to 59: -90 gives h = -2 and r = 30, written -2:30.
    int64_t r = m - 60 * h;
    std::string out = std::to_string(h);
    out += ':';
    appendPadded(out, r, 2);
    return out;
}

// The product fits in 64 bits up to 153,722,867 minutes either way, about 292 years.
Duration minute(int64_t n) { return Duration(n * 60 * kNanos); }

}  // namespace kv
