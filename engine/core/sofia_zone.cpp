#include "sofia_zone.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "common/instant.h"
#include "engine/core/field_decoders.h"

namespace kv::sofia {

namespace {

constexpr int kEET = 2 * 3600;
constexpr int kEEST = 3 * 3600;
constexpr int64_t kDay = 86400;

struct Switch {
    int y, mo, d, h;  // UTC date and hour of the switch
    int offset;       // offset from that instant on
};

// Switches before the EU rule, 1979 to 1996, in UTC. 1979-1982 follow the
// national rule (summer time from Saturday 23:00 local), 1983-1990 the
// Central European one (02:00 EET), 1991-1996 the Eastern European one
// (00:00 local).
constexpr std::array<Switch, 36> kHistoric{{
    {1979, 3, 31, 21, kEEST}, {1979, 9, 30, 22, kEET},
    {1980, 4, 5, 21, kEEST},  {1980, 9, 28, 22, kEET},
    {1981, 4, 4, 21, kEEST},  {1981, 9, 26, 23, kEET},
    {1982, 4, 3, 21, kEEST},  {1982, 9, 26, 0, kEET},
    {1983, 3, 27, 0, kEEST},  {1983, 9, 25, 0, kEET},
    {1984, 3, 25, 0, kEEST},  {1984, 9, 30, 0, kEET},
    {1985, 3, 31, 0, kEEST},  {1985, 9, 29, 0, kEET},
    {1986, 3, 30, 0, kEEST},  {1986, 9, 28, 0, kEET},
    {1987, 3, 29, 0, kEEST},  {1987, 9, 27, 0, kEET},
    {1988, 3, 27, 0, kEEST},  {1988, 9, 25, 0, kEET},
    {1989, 3, 26, 0, kEEST},  {1989, 9, 24, 0, kEET},
    {1990, 3, 25, 0, kEEST},  {1990, 9, 30, 0, kEET},
    {1991, 3, 30, 22, kEEST}, {1991, 9, 28, 21, kEET},
    {1992, 3, 28, 22, kEEST}, {1992, 9, 26, 21, kEET},
    {1993, 3, 27, 22, kEEST}, {1993, 9, 25, 21, kEET},
    {1994, 3, 26, 22, kEEST}, {1994, 9, 24, 21, kEET},
    {1995, 3, 25, 22, kEEST}, {1995, 9, 23, 21, kEET},
    {1996, 3, 30, 22, kEEST}, {1996, 10, 26, 21, kEET},
}};

constexpr int kFirstEUYear = 1997;

int64_t at(int64_t days, int hour) { return days * kDay + int64_t(hour) * 3600; }

// Days since 1970 of the last Sunday of a month.
int64_t lastSunday(int64_t y, int m) {
    int64_t last = (m == 12 ? kv::daysFromCivil(y + 1, 1, 1) : kv::daysFromCivil(y, int(m) + 1, 1)) - 1;
    // 1970-01-01 was a Thursday; weekday 0 = Sunday.
    int64_t wd = ((last + 4) % 7 + 7) % 7;
    return last - wd;
}

int64_t historicAt(size_t i) {
    const Switch& s = kHistoric[i];
    return at(kv::daysFromCivil(s.y, s.mo, s.d), s.h);
}

int64_t yearOf(int64_t utcSeconds) { return toCivil(Instant::fromUnix(utcSeconds)).year; }

OffsetSpan euSpan(int64_t t) {
    int64_t y = yearOf(t);
    int64_t spring = at(lastSunday(y, 3), 1);
    int64_t autumn = at(lastSunday(y, 10), 1);
    if (t < spring) {
        int64_t prevAutumn = y - 1 >= kFirstEUYear ? at(lastSunday(y - 1, 10), 1) : historicAt(kHistoric.size() - 1);
        return {kEET, prevAutumn, spring};
    }
    if (t < autumn) return {kEEST, spring, autumn};
    return {kEET, autumn, at(lastSunday(y + 1, 3), 1)};
}

struct Transition {
    int64_t at;  // first second of the offset
    int offset;
};

constexpr int kLastTabledYear = 2200;

// Every switch from the first one to the end of kLastTabledYear, built once.
const std::vector<Transition>& transitions() {
    static const std::vector<Transition> table = [] {
        std::vector<Transition> t;
        for (size_t i = 0; i < kHistoric.size(); ++i) t.push_back({historicAt(i), kHistoric[i].offset});
        for (int64_t y = kFirstEUYear; y <= kLastTabledYear; ++y) {
            t.push_back({at(lastSunday(y, 3), 1), kEEST});
            t.push_back({at(lastSunday(y, 10), 1), kEET});
        }
        return t;
    }();
    return table;
}

}  // namespace

OffsetSpan lookup(int64_t t) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const auto& table = transitions();
    if (t < table.front().at) return {kEET, kMin, table.front().at};
    if (t >= table.back().at) return euSpan(t);
    // The last switch at or before t.
    auto next = std::upper_bound(table.begin(), table.end(), t, [](int64_t v, const Transition& tr) { return v < tr.at; });
    auto cur = next - 1;
    return {cur->offset, cur->at, next->at};
}

int64_t localToUTC(int64_t local) {
    OffsetSpan s = lookup(local);
    int64_t utc = local - s.offset;
    if (utc < s.start || utc >= s.end) utc = local - lookup(utc).offset;
    return utc;
}

}  // namespace kv::sofia
