/*
 * Checks BuildCtx, which turns lists of conditions, places and border crossings into a Ctx, and
 * the lookups that read that Ctx or a bare instant. The records carry their times as strings, so
 * BuildCtx does the parsing, and the results are compared with instants parsed by T. A list that a
 * test doesn't need is passed as a null Value, which has to work as an empty one. Several inputs
 * are out of time order, so the expected results depend on sorting too.
 */
#include <gtest/gtest.h>

#include "common/instant.h"
#include "engine/analysis/context.h"

using namespace kv;

namespace {

// The parse result is dereferenced unchecked, so the literal must be a valid time. Malformed times
// go through the record helpers below, which keep the string as it is.
Instant T(const char* s) { return *parseTS(s); }

// The tests expect code 1 to open an out-of-scope period, 2 to close it, 3 to give a ferry start
// and 4 to give none.
Record cond(const char* time, double code) { return Record{{"time", time}, {"code", code}}; }
Record place(const char* time, const char* country) { return Record{{"time", time}, {"country", country}}; }
Record border(const char* time, const char* left, const char* entered) {
    return Record{{"time", time}, {"left", left}, {"entered", entered}};
}

// A repeated begin doesn't restart a period: begins at 08:00 and 09:00 with an end at 10:00 give
// one period from 08:00 to 10:00.
TEST(BuildCtx, OutOfScopeWalk) {
    struct Case {
        const char* name;
        List conds;
        std::vector<OutOfScopePeriod> want;
    } cases[] = {
        {"first begin counts",
         {cond("2024-03-04T08:00:00Z", 1), cond("2024-03-04T09:00:00Z", 1), cond("2024-03-04T10:00:00Z", 2)},
         {{T("2024-03-04T08:00:00Z"), T("2024-03-04T10:00:00Z"), false}}},
        {"end without begin ignored",
         {cond("2024-03-04T07:00:00Z", 2), cond("2024-03-04T08:00:00Z", 1), cond("2024-03-04T10:00:00Z", 2)},
         {{T("2024-03-04T08:00:00Z"), T("2024-03-04T10:00:00Z"), false}}},
        {"final begin stays open",
         {cond("2024-03-04T08:00:00Z", 1), cond("2024-03-04T10:00:00Z", 2), cond("2024-03-05T06:00:00Z", 1)},
         {{T("2024-03-04T08:00:00Z"), T("2024-03-04T10:00:00Z"), false}, {T("2024-03-05T06:00:00Z"), Instant{}, true}}},
        {"sorted by time before the walk",
         {cond("2024-03-04T10:00:00Z", 2), cond("2024-03-04T08:00:00Z", 1)},
         {{T("2024-03-04T08:00:00Z"), T("2024-03-04T10:00:00Z"), false}}},
        {"records without a valid time and non-records are skipped",
         {Record{{"code", 1.0}}, cond("not a time", 1), Value(3), cond("2024-03-04T10:00:00Z", 2)},
         {}},
    };
    for (const Case& c : cases) {
        const Ctx ctx = BuildCtx(c.conds, Value(), Value());
        // Must be an ASSERT: with a shorter result the loop below would index past its end.
        ASSERT_EQ(ctx.outOfScope.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(ctx.outOfScope[i].start, c.want[i].start) << c.name;
            // A period still open has no end time, so a default Instant is expected here and the
            // open flag tells it apart.
            EXPECT_EQ(ctx.outOfScope[i].end, c.want[i].end) << c.name;
            EXPECT_EQ(ctx.outOfScope[i].open, c.want[i].open) << c.name;
        }
    }
}

TEST(BuildCtx, FerryStartsOnly) {
    const Ctx ctx = BuildCtx(List{cond("2024-03-04T12:00:00Z", 4), cond("2024-03-04T09:00:00Z", 3),
                                  cond("2024-03-04T08:00:00Z", 3)},
                             Value(), Value());
    ASSERT_EQ(ctx.ferryStarts.size(), 2u);
    EXPECT_EQ(ctx.ferryStarts[0], T("2024-03-04T08:00:00Z"));
    EXPECT_EQ(ctx.ferryStarts[1], T("2024-03-04T09:00:00Z"));
    EXPECT_TRUE(ctx.outOfScope.empty());
    EXPECT_FALSE(ctx.partial);
}

TEST(BuildCtx, CountriesFromPlacesAndBorders) {
    // The dash and the empty string stand for no country and add no entry. That leaves RO from the
    // places, BG and TR from the 10:00 crossing and BG from the 07:00 one: four in all.
    const Ctx ctx = BuildCtx(Value(),
                             List{place("2024-03-04T10:00:00Z", "RO"), place("2024-03-04T08:00:00Z", "—"),
                                  place("2024-03-04T09:00:00Z", "")},
                             List{border("2024-03-04T10:00:00Z", "BG", "TR"), border("2024-03-04T07:00:00Z", "—", "BG")});
    ASSERT_EQ(ctx.countries.size(), 4u);
    EXPECT_EQ(ctx.countries[0].code, "BG");  // 07:00, only the entered side
    EXPECT_EQ(ctx.countries[1].code, "RO");  // 10:00: the place first
    EXPECT_EQ(ctx.countries[2].code, "BG");  // then the country left
    EXPECT_EQ(ctx.countries[3].code, "TR");  // then the one entered
    // Only TR is an AETR-only code here, so one week is recorded.
    EXPECT_EQ(ctx.aetrWeeks.size(), 1u);
}

TEST(CountryAt, TwentyFourHoursInclusive) {
    // An entry holds from its own second through exactly 24 hours later, unless a later one
    // replaces it. The RO entry of 5 March 12:00 still answers at 12:00:00 on 6 March and no
    // longer at 12:00:01.
    const Ctx ctx = BuildCtx(Value(), List{place("2024-03-04T10:00:00Z", "BG"), place("2024-03-05T12:00:00Z", "RO")}, Value());
    EXPECT_EQ(countryAt(&ctx, T("2024-03-04T09:59:59Z")), "");
    EXPECT_EQ(countryAt(&ctx, T("2024-03-04T10:00:00Z")), "BG");
    EXPECT_EQ(countryAt(&ctx, T("2024-03-05T10:00:00Z")), "BG");
    EXPECT_EQ(countryAt(&ctx, T("2024-03-05T12:00:00Z")), "RO");
    EXPECT_EQ(countryAt(&ctx, T("2024-03-06T12:00:00Z")), "RO");
    EXPECT_EQ(countryAt(&ctx, T("2024-03-06T12:00:01Z")), "");
    EXPECT_EQ(countryAt(nullptr, T("2024-03-05T12:00:00Z")), "");
}

TEST(MondayOf, WeekBoundaries) {
    EXPECT_EQ(mondayOf(T("2024-03-04T00:00:00Z")), T("2024-03-04T00:00:00Z"));
    EXPECT_EQ(mondayOf(T("2024-03-10T23:59:59Z")), T("2024-03-04T00:00:00Z"));
    // The half second must not round up into Monday 4 March.
    EXPECT_EQ(mondayOf(T("2024-03-03T23:59:59.5Z")), T("2024-02-26T00:00:00Z"));
    EXPECT_EQ(mondayOf(T("2024-01-03T12:00:00Z")), T("2024-01-01T00:00:00Z"));  // across a year end
}

TEST(AetrWeek, SundayNightBelongsToTheEndingWeek) {
    const Ctx ctx = BuildCtx(Value(),
                             List{place("2024-03-10T23:30:00Z", "TR"), place("2024-03-09T10:00:00Z", "RUS"),
                                  place("2024-03-08T10:00:00Z", "TR"), place("2024-03-08T11:00:00Z", "DE")},
                             Value());
    // TR was entered on two days but is listed once, DE is dropped as not AETR-only, and the codes
    // come in alphabetical order, not by time.
    EXPECT_EQ(aetrWeek(&ctx, T("2024-03-05T00:00:00Z")), (std::vector<std::string>{"RUS", "TR"}));
    EXPECT_TRUE(aetrWeek(&ctx, T("2024-03-11T00:00:00Z")).empty());
    EXPECT_TRUE(aetrWeek(nullptr, T("2024-03-05T00:00:00Z")).empty());
}

TEST(AetrList, TwentyOneCodes) {
    // The count and the 21 distinct codes below pin the list together, so a change to it has to be
    // made in both places.
    EXPECT_EQ(aetrOnlyCountries().size(), 21u);
    for (const char* c : {"AL", "AND", "ARM", "AZ", "BIH", "BY", "GE", "KZ", "MC", "MD", "MK", "MNE", "RSM", "RUS",
                          "SRB", "TJ", "TM", "TR", "UA", "UZ", "YU"})
        EXPECT_TRUE(isAetrOnly(c)) << c;
    EXPECT_FALSE(isAetrOnly("BG"));
    EXPECT_FALSE(isAetrOnly("CH"));
}

}  // namespace
