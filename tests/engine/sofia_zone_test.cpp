/*
 * Checks the built-in UTC offsets for Sofia and the conversion from local time. The offsets are
 * compared hour by hour with the system's zone data where it is installed, then with fixed
 * instants that need no such data. The span and local-time tests use fixed instants too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/instant.h"
#include "engine/core/field_decoders.h"
#include "engine/core/sofia_zone.h"

using namespace kv;

namespace {

// Unix seconds of a timestamp. The text must parse, as the result is dereferenced at once.
int64_t U(const char* s) { return parseTS(s)->sec; }

// Sets TZ for the test's duration and restores it afterwards.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* tz) {
        // The value is copied because setenv may invalidate the pointer getenv returned. had_
        // tells an unset TZ from an empty one, so the destructor knows whether to set or unset.
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", tz, 1);
        // localtime_r need not reread TZ by itself, so tzset has to follow each change of the
        // variable.
        tzset();
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~ScopedTZ() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(SofiaZone, MatchesSystemZoneinfo) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Sofia"))
        GTEST_SKIP() << "no system zoneinfo for Europe/Sofia to compare with";
    ScopedTZ tz("Europe/Sofia");
    // Every switch falls on a whole UTC hour: checking each hour and the
    // second before it finds every switch and its exact instant.
    int mismatches = 0;
    // The limit keeps a lasting difference from being reported for every hour of 71 years. It is
    // tested once per hour, so the count can end at 6: 4 before the hour and 2 within it.
    for (int64_t t = U("1970-01-01T00:00:00Z"); t < U("2041-01-01T00:00:00Z") && mismatches < 5; t += 3600) {
        for (int64_t s : {t - 1, t}) {
            time_t tt = time_t(s);
            struct tm tmv {};
            ASSERT_NE(localtime_r(&tt, &tmv), nullptr);
            // Both sides are seconds east of UTC.
            if (tmv.tm_gmtoff != sofia::offsetAt(s)) {
                ++mismatches;
                ADD_FAILURE() << "offset differs at " << iso(Instant::fromUnix(s)) << ": system " << tmv.tm_gmtoff
                              << ", ours " << sofia::offsetAt(s);
            }
        }
    }
}

// Rows one second apart pin a switch from both sides: 1979-03-31T20:59:59Z is still +2 and
// 21:00:00Z is already +3.
TEST(SofiaZone, HistoricSwitches) {
    struct Case {
        const char* utc;
        int offsetHours;
    } cases[] = {
        {"1970-06-01T00:00:00Z", 2},  {"1979-03-31T20:59:59Z", 2}, {"1979-03-31T21:00:00Z", 3},
        {"1979-09-30T22:00:00Z", 2},  {"1981-09-26T22:59:59Z", 3}, {"1981-09-26T23:00:00Z", 2},
        {"1982-09-26T00:00:00Z", 2},  {"1983-03-27T00:00:00Z", 3}, {"1990-09-30T00:00:00Z", 2},
        {"1991-03-30T22:00:00Z", 3},  {"1991-09-28T21:00:00Z", 2}, {"1996-10-26T20:59:59Z", 3},
        {"1996-10-26T21:00:00Z", 2},  {"1997-03-30T00:59:59Z", 2}, {"1997-03-30T01:00:00Z", 3},
        {"2024-10-27T00:59:59Z", 3},  {"2024-10-27T01:00:00Z", 2}, {"2106-02-07T06:28:15Z", 2},
        {"2100-07-01T00:00:00Z", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(sofia::offsetAt(U(c.utc)), c.offsetHours * 3600) << c.utc;
}

TEST(SofiaZone, SpansAreContiguous) {
    const sofia::OffsetSpan s = sofia::lookup(U("2024-07-01T00:00:00Z"));
    EXPECT_EQ(s.start, U("2024-03-31T01:00:00Z"));
    EXPECT_EQ(s.end, U("2024-10-27T01:00:00Z"));
    // The end of a span is exclusive: that second already belongs to the next span.
    EXPECT_EQ(sofia::lookup(s.end).start, s.end);
    EXPECT_EQ(sofia::lookup(s.start - 1).end, s.start);
    const sofia::OffsetSpan old = sofia::lookup(U("1996-12-01T00:00:00Z"));
    EXPECT_EQ(old.start, U("1996-10-26T21:00:00Z"));
    EXPECT_EQ(old.end, U("1997-03-30T01:00:00Z"));
}

// The result is the local time minus the offset. 03:30 on 2024-03-31 does not exist and is read
// with +2, giving 01:30Z. 03:30 on 2024-10-27 occurs at 00:30Z (+3) and 01:30Z (+2), and the later
// one is taken.
TEST(SofiaZone, LocalToUTC) {
    struct Case {
        const char* name;
        const char* local;  // wall clock, written as if UTC
        const char* utc;
    } cases[] = {
        {"winter", "2024-01-10T22:00:00Z", "2024-01-10T20:00:00Z"},
        {"summer", "2024-07-10T06:00:00Z", "2024-07-10T03:00:00Z"},
        {"skipped hour resolves with the earlier offset", "2024-03-31T03:30:00Z", "2024-03-31T01:30:00Z"},
        {"repeated hour resolves to the later instant", "2024-10-27T03:30:00Z", "2024-10-27T01:30:00Z"},
        {"1980 midnight right after the switch", "1980-04-06T00:00:00Z", "1980-04-05T21:00:00Z"},
        {"1980 skipped hour before midnight", "1980-04-05T23:30:00Z", "1980-04-05T21:30:00Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(sofia::localToUTC(U(c.local)), U(c.utc)) << c.name;
}

}  // namespace
