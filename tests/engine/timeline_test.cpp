/*
 * Checks how recorded days become absolute, merged segments, how rests, gaps and ferry crossings
 * become rest blocks, and how crew time and night minutes are counted. Most tests write a timeline
 * as text for TimelineBuilder, take its day records, pass them through typedDays and compare what
 * absSegments or restBlocks returns. Tests of malformed or unusual records build them by hand,
 * since the builder rejects such input. A null context means no ferry crossings or out-of-scope
 * periods. Expected instants come from the builder's own position texts or from UTC literals.
 */
#include <gtest/gtest.h>

#include "common/instant.h"
#include "engine/analysis/timeline.h"
#include "timeline_builder.h"

using namespace kv;
using kvtest::TimelineBuilder;
using kvtest::typedDays;

namespace {

// The parseTS result is dereferenced without a check, so s must be a literal that parses.
Instant T(const char* s) { return *parseTS(s); }

// Start and end are minutes from midnight of the day that holds the segment. Card comes before
// team here, so a single trailing bool sets card.
Record seg(const char* slot, int64_t start, int64_t end, const char* type, bool card = true, bool team = false) {
    return Record{{"slot", slot}, {"start", start}, {"end", end}, {"type", type}, {"card", card}, {"team", team}};
}
// The date is a Value rather than a string so that a test can pass a null, a number or an
// impossible date.
Record day(Value date, List segs) { return Record{{"date", date}, {"segments", segs}}; }

TEST(DayBase, DateOrZeroInstant) {
    EXPECT_EQ(dayBase(day("2024-03-04", {})), T("2024-03-04T00:00:00Z"));
    // A null, a number that merely looks like a date, and a month 13 all fall back to the zero
    // instant instead of failing.
    EXPECT_TRUE(dayBase(day(Value(), {})).isZero());
    EXPECT_TRUE(dayBase(day(20240304.0, {})).isZero());
    EXPECT_TRUE(dayBase(day("2024-13-04", {})).isZero());
}

TEST(AbsSegments, DayWithoutDateIsKeptAtTheZeroInstant) {
    // Here the date key is absent altogether, not null. The segment must survive with its 60
    // minutes counted from the zero instant.
    const List days{Record{{"segments", List{seg("driver", 0, 60, "drive")}}}};
    const auto segs = absSegments(typedDays(days), nullptr, Slot::Driver);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_TRUE(segs[0].st.isZero());
    EXPECT_EQ(mins(segs[0].st, segs[0].en), 60);
}

TEST(AbsSegments, MergesAcrossCardButNotTeam) {
    // The first two segments differ only in card and join into 00:00-02:00. The third touches them
    // too, but the co-driver's 150-200 overlaps its 120-180, which makes it a team segment and
    // keeps it apart.
    const List days{day("2024-03-04", {seg("driver", 0, 60, "drive", true), seg("driver", 60, 120, "drive", false),
                                       seg("driver", 120, 180, "drive", true), seg("codriver", 150, 200, "rest", true)})};
    const auto segs = absSegments(typedDays(days), nullptr, Slot::Driver);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].en, T("2024-03-04T02:00:00Z"));
    EXPECT_TRUE(segs[0].card);
    EXPECT_FALSE(segs[0].team);
    EXPECT_TRUE(segs[1].team);  // overlaps the co-driver card interval 02:30-03:20
}

// A text that is none of the four activities keeps its own text: two such
// segments join only when their texts agree, and none counts as rest.
TEST(AbsSegments, UnknownActivityTextIsKept) {
    const List days{day("2024-03-04", {seg("driver", 0, 60, "sleep"), seg("driver", 60, 120, "sleep"),
                                       seg("driver", 120, 180, "nap"), seg("driver", 180, 240, "")})};
    const auto segs = absSegments(typedDays(days), nullptr, Slot::Driver);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].act, Activity::Other);
    EXPECT_EQ(segs[0].text(), "sleep");
    EXPECT_EQ(mins(segs[0].st, segs[0].en), 120);
    EXPECT_EQ(segs[1].text(), "nap");
    EXPECT_EQ(segs[2].text(), "");
    // The four segments leave no gap between them, so a block could only come from an unknown text
    // being taken for rest.
    EXPECT_TRUE(restBlocks(typedDays(days), nullptr).blocks.empty());
}

TEST(AbsSegments, MergesAcrossMidnight) {
    TimelineBuilder tl("2024-03-04");
    // The builder stores this as 1320-1440 on Monday and 0-120 on Tuesday, so the single
    // 240-minute segment shows that the midnight cut is undone.
    tl.add("Mon 22:00 drive 4:00");
    const List days = tl.days();
    const auto segs = absSegments(typedDays(days), nullptr, Slot::Driver);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(mins(segs[0].st, segs[0].en), 240);
}

TEST(AbsSegments, TeamDetection) {
    // The driver's own segment is 08:00-12:00 in each case. Intervals that only touch it do not
    // count, while 07:00 plus 1:01 reaches 08:01 and does. In the fourth case the co-driver
    // interval with the latest start ends at 07:30, before the drive, yet the earlier one runs
    // until 10:00; looking only at the latest start would miss it.
    struct Case {
        const char* name;
        const char* codriver;  // co-driver card activity, on Monday
        bool ownTeam, ownCard;
        bool want;
    } cases[] = {
        {"co-driver ends exactly at start", "Mon 06:00 work 2:00", false, true, false},
        {"co-driver starts exactly at end", "Mon 12:00 work 2:00", false, true, false},
        {"co-driver overlaps by a minute", "Mon 07:00 work 1:01", false, true, true},
        {"long earlier co-driver interval covers", "Mon 00:00 rest 10:00, Mon 07:00 work 0:30", false, true, true},
        {"own team flag with card", "", true, true, true},
        {"own team flag without card", "", true, false, false},
    };
    for (const Case& c : cases) {
        TimelineBuilder tl("2024-03-04");
        std::string own = "Mon 08:00 drive 4:00";
        if (c.ownTeam) own += " team";
        if (!c.ownCard) own += " nocard";
        tl.add(own);
        // Both slots share the builder's cursor, which stands at 12:00 after the driver's item, so
        // co-driver texts must begin with their own position.
        if (*c.codriver) tl.add(c.codriver, "codriver");
        const List days = tl.days();
        const auto segs = absSegments(typedDays(days), nullptr, Slot::Driver);
        ASSERT_EQ(segs.size(), 1u) << c.name;
        EXPECT_EQ(segs[0].team, c.want) << c.name;
    }
}

TEST(AbsSegments, CoDriverIntervalsComeFromCardSegmentsOnly) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 08:00 drive 4:00");
    // This lies wholly inside the driver's segment, so only the missing card keeps it from making
    // a team.
    tl.add("Mon 09:00 work 1:00 nocard", "codriver");
    const List days = tl.days();
    EXPECT_FALSE(absSegments(typedDays(days), nullptr, Slot::Driver)[0].team);
    // The co-driver slot can be asked for itself.
    const auto co = absSegments(typedDays(days), nullptr, Slot::Codriver);
    // Asked for directly, the co-driver slot still yields its segment although it has no card.
    ASSERT_EQ(co.size(), 1u);
    EXPECT_EQ(co[0].act, Activity::Work);
}

TEST(AbsSegments, OutOfScopeDrivingBecomesWork) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 08:00 drive 2:00, work 0:30, drive 2:00");  // midpoints 09:00 and 11:30
    const List days = tl.days();
    // The midpoint of a drive decides for the whole segment, and the period is half-open: a
    // midpoint on its start is out of scope, one on its end is not.
    struct Case {
        const char* name;
        OutOfScopePeriod out;
        const char* first;
        const char* last;
    } cases[] = {
        {"open period", {T("2024-03-04T10:00:00Z"), Instant{}, true}, "drive", "work"},
        {"midpoint equals the end", {T("2024-03-04T07:00:00Z"), T("2024-03-04T09:00:00Z"), false}, "drive", "drive"},
        {"midpoint equals the start", {T("2024-03-04T09:00:00Z"), T("2024-03-04T09:01:00Z"), false}, "work", "drive"},
    };
    for (const Case& c : cases) {
        Ctx ctx;
        ctx.outOfScope.push_back(c.out);
        const auto segs = absSegments(typedDays(days), &ctx, Slot::Driver);
        ASSERT_FALSE(segs.empty()) << c.name;
        // Only the first and last segments are compared, because a drive turned into work lies
        // next to the real work and the number of segments may change.
        EXPECT_EQ(segs.front().text(), c.first) << c.name;
        EXPECT_EQ(segs.back().text(), c.last) << c.name;
    }
}

TEST(RestBlocks, EmptyTimeline) {
    const Timeline t = restBlocks({}, nullptr);
    EXPECT_TRUE(t.blocks.empty());
    EXPECT_TRUE(t.segs.empty());
    EXPECT_TRUE(t.dataStart.isZero());
}

TEST(RestBlocks, UnrecordedGapJoinsRest) {
    TimelineBuilder tl("2024-03-04");
    // On the clock: drive from 07:00, rest 08:00-10:00, gap to 11:00, rest to 12:00, work to
    // 13:00, gap to 13:30, drive to 14:30.
    tl.add("Mon 07:00 drive 1:00, rest 2:00, gap 1:00, rest 1:00, work 1:00, gap 0:30, drive 1:00");
    const List days = tl.days();
    const Timeline t = restBlocks(typedDays(days), nullptr);
    ASSERT_EQ(t.blocks.size(), 2u);
    EXPECT_EQ(t.blocks[0].start, tl.at("Mon 08:00"));
    EXPECT_EQ(t.blocks[0].end, tl.at("Mon 12:00"));
    // The unrecorded hour counts towards the block's minutes and is also reported apart in nodata:
    // 120 + 60 + 60 = 240.
    EXPECT_EQ(t.blocks[0].minutes, 240);
    EXPECT_EQ(t.blocks[0].nodata, 60);
    // A gap after work starts a block at the end of the work.
    EXPECT_EQ(t.blocks[1].start, tl.at("Mon 13:00"));
    EXPECT_EQ(t.blocks[1].minutes, 30);
    EXPECT_EQ(t.blocks[1].nodata, 30);
    EXPECT_EQ(t.dataStart, tl.at("Mon 07:00"));
    EXPECT_EQ(t.dataEnd, tl.at("Mon 14:30"));
}

TEST(RestBlocks, FerryJoining) {
    // Rest parts separated by work interruptions (of 40, then 25 minutes).
    TimelineBuilder tl("2024-03-04");
    // Rest parts are 20:00-23:00, 23:40-04:40 and 05:05-07:05. Without a usable crossing they stay
    // three blocks, the first of 180 minutes. With one, the first two join to 180 + 300 = 480, the
    // 40 minutes of work being left out of the sum.
    tl.add("Mon 18:00 drive 2:00, rest 3:00, work 0:40, rest 5:00, work 0:25, rest 2:00, drive 1:00");
    const List days = tl.days();
    struct Case {
        const char* name;
        const char* ferryAt;
        size_t blocks;
        int interruptions;
        int64_t interruptMin, minutes;
    } cases[] = {
        {"crossing 30 min before: 40 joined, 65 in all is too much", "Mon 19:30", 2, 1, 40, 480},
        {"crossing exactly an hour before", "Mon 19:00", 2, 1, 40, 480},
        {"crossing 61 minutes before", "Mon 18:59", 3, 0, 0, 180},
        {"crossing during the second part", "Tue 02:00", 2, 1, 40, 480},
    };
    for (const Case& c : cases) {
        Ctx ctx;
        ctx.ferryStarts.push_back(tl.at(c.ferryAt));
        const Timeline t = restBlocks(typedDays(days), &ctx);
        // A failed ASSERT leaves the test at once, which protects the indexing below but also
        // skips the remaining cases.
        ASSERT_EQ(t.blocks.size(), c.blocks) << c.name;
        EXPECT_EQ(t.blocks[0].interruptions, c.interruptions) << c.name;
        EXPECT_EQ(t.blocks[0].interruptMin, c.interruptMin) << c.name;
        EXPECT_EQ(t.blocks[0].minutes, c.minutes) << c.name;
        EXPECT_EQ(t.blocks[0].ferry, c.interruptions > 0) << c.name;
        EXPECT_EQ(t.ferryGaps.size(), size_t(c.interruptions)) << c.name;
    }
    Ctx ctx;
    ctx.ferryStarts.push_back(tl.at("Mon 19:30"));
    const Timeline t = restBlocks(typedDays(days), &ctx);
    // The joined block spans 520 minutes on the clock, from 20:00 to 04:40: 480 of rest and 40 of
    // interruption.
    EXPECT_EQ(t.blocks[0].end, tl.at("Tue 04:40"));
    // The gap is exactly the work between the two parts. An interval equal to it counts as inside;
    // one that starts a minute earlier does not.
    EXPECT_TRUE(insideAny(t.ferryGaps, tl.at("Mon 23:00"), tl.at("Mon 23:40")));
    EXPECT_FALSE(insideAny(t.ferryGaps, tl.at("Mon 22:59"), tl.at("Mon 23:40")));
}

TEST(RestBlocks, TwoShortInterruptionsJoinedThirdNot) {
    TimelineBuilder tl("2024-03-04");
    // The crossing falls at the very start of the rest. Three parts of 180 minutes join over two
    // interruptions of 20, giving 540, and the last hour stays a block of its own even though the
    // work before it lasts just 10 minutes.
    tl.add("Mon 18:00 drive 1:00, rest 3:00, work 0:20, rest 3:00, work 0:20, rest 3:00, work 0:10, rest 1:00");
    const List days = tl.days();
    Ctx ctx;
    ctx.ferryStarts.push_back(tl.at("Mon 19:00"));
    const Timeline t = restBlocks(typedDays(days), &ctx);
    ASSERT_EQ(t.blocks.size(), 2u);
    EXPECT_EQ(t.blocks[0].interruptions, 2);
    EXPECT_EQ(t.blocks[0].interruptMin, 40);
    EXPECT_EQ(t.blocks[0].minutes, 540);
}

TEST(CrewBetween, HalfOrMoreTeamTime) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 06:00 rest 2:00, drive 1:00 team, work 1:00, drive 1:00 team, work 1:01");
    const List days = tl.days();
    const auto segs = absSegments(typedDays(days), nullptr, Slot::Driver);
    // With rest alone there is neither team nor solo time, and zero against zero must not pass as
    // half.
    EXPECT_FALSE(crewBetween(segs, tl.at("Mon 06:00"), tl.at("Mon 08:00")));  // only rest
    EXPECT_TRUE(crewBetween(segs, tl.at("Mon 06:00"), tl.at("Mon 10:00")));   // 60 team, 60 solo
    EXPECT_FALSE(crewBetween(segs, tl.at("Mon 08:00"), tl.at("Mon 12:01")));  // 120 team, 121 solo
    // Segments are clipped to the interval: team time is 30 + 60 and solo time 60 + 30, and an
    // exact half is enough.
    EXPECT_TRUE(crewBetween(segs, tl.at("Mon 08:30"), tl.at("Mon 11:30")));   // 90 team, 90 solo
}

TEST(NightMinutes, SofiaCivilTime) {
    // Inputs are UTC, while the night runs from 22:00 to 06:00 local time, normally 480 minutes.
    // Elapsed minutes are counted, so the night that loses an hour has 420 and the one that gains
    // an hour has 540.
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        int64_t want;
    } cases[] = {
        {"21:00 to 07:00 winter (EET)", "2024-01-10T19:00:00Z", "2024-01-11T05:00:00Z", 480},
        {"23:00 to 01:00 summer (EEST)", "2024-07-10T20:00:00Z", "2024-07-10T22:00:00Z", 120},
        {"summer time begins: 22:00 EET to 06:00 EEST", "2024-03-30T20:00:00Z", "2024-03-31T03:00:00Z", 420},
        {"whole night when summer time begins", "2024-03-30T12:00:00Z", "2024-03-31T12:00:00Z", 420},
        {"summer time ends: 22:00 EEST to 06:00 EET", "2024-10-26T19:00:00Z", "2024-10-27T04:00:00Z", 540},
        {"afternoon only", "2024-01-10T10:00:00Z", "2024-01-10T14:00:00Z", 0},
        {"03:00 to 06:00 local", "2024-01-10T01:00:00Z", "2024-01-10T04:00:00Z", 180},
        {"04:00 to 07:00 local", "2024-01-10T02:00:00Z", "2024-01-10T05:00:00Z", 120},
        {"two nights", "2024-01-10T12:00:00Z", "2024-01-12T12:00:00Z", 960},
        {"empty interval", "2024-01-10T22:00:00Z", "2024-01-10T22:00:00Z", 0},
        {"reversed interval", "2024-01-11T01:00:00Z", "2024-01-10T22:00:00Z", 0},
        {"1985 summer, old rule", "1985-07-01T18:00:00Z", "1985-07-02T04:00:00Z", 480},
        // Near a switch, and a week across one (the offset changes inside the stretch).
        {"two days before summer time begins", "2024-03-28T19:00:00Z", "2024-03-29T05:00:00Z", 480},
        {"a week across the switch", "2024-03-27T12:00:00Z", "2024-04-03T12:00:00Z", 6 * 480 + 420},
    };
    for (const Case& c : cases) EXPECT_EQ(nightMinutes(T(c.a), T(c.b)), c.want) << c.name;
}

}  // namespace

// The event list that the break check and the working days share: rest
// blocks with their index, the other segments, time order; crew
// availability as rest only when asked for.
TEST(TimelineEvents, BlocksThenSegmentsInTimeOrder) {
    TimelineBuilder tl("2024-03-04");
    // Hides the record helper of the same name and makes finished segments, which go straight to
    // timelineOf without day records.
    auto seg = [&](const char* a, const char* b, Activity act, bool team = false) {
        Seg s;
        s.st = tl.at(a);
        s.en = tl.at(b);
        s.act = act;
        s.team = team;
        return s;
    };
    const Timeline t = timelineOf(
        {seg("Mon 06:00", "Mon 08:00", Activity::Drive), seg("Mon 08:00", "Mon 08:30", Activity::Avail, true),
         seg("Mon 08:30", "Mon 09:30", Activity::Rest), seg("Mon 09:30", "Mon 10:00", Activity::Work)},
        nullptr);
    ASSERT_EQ(t.blocks.size(), 1u);
    // Only the crew availability may change between the two runs. Even as rest it stays a separate
    // event beside the rest block it touches, so the count remains four.
    for (const bool crewAsRest : {false, true}) {
        const std::vector<TimelineEvent> ev = timelineEvents(t, crewAsRest);
        ASSERT_EQ(ev.size(), 4u) << crewAsRest;
        EXPECT_EQ(ev[0].act, Activity::Drive);
        EXPECT_EQ(ev[0].block, TimelineEvent::kNoBlock);
        EXPECT_EQ(ev[1].act, crewAsRest ? Activity::Rest : Activity::Avail);
        EXPECT_EQ(ev[1].block, TimelineEvent::kNoBlock);  // a crew break is no rest block
        EXPECT_EQ(ev[2].act, Activity::Rest);
        // The index points into t.blocks, where this is the only block.
        EXPECT_EQ(ev[2].block, 0u);
        EXPECT_EQ(ev[2].st, tl.at("Mon 08:30"));
        EXPECT_EQ(ev[3].act, Activity::Work);
    }
}
