#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/instant.h"
#include "common/json.h"
#include "engine/analysis/period_records.h"
#include "engine/analysis/work_periods.h"
#include "engine/core/text.h"
#include "timeline_builder.h"

using namespace kv;
using kvtest::TimelineBuilder;
using kvtest::typedDays;

namespace {

Record place(const std::string& time, bool begin, const std::string& country = "BG") {
    return Record{{"time", time}, {"country", country}, {"is_begin", begin}};
}

List periods(const TimelineBuilder& tl, const List& places = {}, const Value& coverage = Value(),
             const std::optional<CardSession>& session = std::nullopt, Slot slot = Slot::Driver) {
    const List days = tl.days();
    return workPeriodRecords(workPeriods(typedDays(days), readPlaces(places), session, readCoverage(coverage), slot),
                             places);
}

// In time order.
std::vector<Record> inOrder(const List& l) {
    std::vector<Record> out;
    for (const Value& v : l) out.push_back(v.asRecord());
    std::reverse(out.begin(), out.end());
    return out;
}

// Three work periods on Tuesday, Wednesday and Thursday, 06:00 to 16:00,
// inside data from Monday 00:00 to Friday 12:00.
TimelineBuilder threeDays() {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 30:00");
    for (const char* d : {"Tue", "Wed", "Thu"})
        tl.add(std::string(d) + " 06:00 work 1:00, drive 4:00, rest 0:45, drive 3:00, avail 1:15, rest 14:00");
    tl.add("rest 6:00");
    return tl;
}

}  // namespace

TEST(WorkPeriods, RecordLayout) {
    TimelineBuilder tl = threeDays();
    const List places{place(tl.iso("Tue 16:00"), false), place(tl.iso("Tue 06:00"), true)};
    const List out = periods(tl, places);
    ASSERT_EQ(out.size(), 3u);
    const Record& tue = out[2].asRecord();  // newest first
    EXPECT_EQ(tue.size(), 11u);
    EXPECT_EQ(tue.at("start"), Value(tl.iso("Tue 06:00")));
    EXPECT_EQ(tue.at("end"), Value(tl.iso("Tue 16:00")));
    EXPECT_EQ(tue.at("minutes"), Value(600));
    EXPECT_EQ(tue.at("drive"), Value(420));
    EXPECT_EQ(tue.at("work"), Value(60));
    EXPECT_EQ(tue.at("avail"), Value(75));
    EXPECT_EQ(tue.at("begin"), places[1]);
    EXPECT_EQ(tue.at("end_entry"), places[0]);
    EXPECT_EQ(str(tue.at("begin_state")), "ok");
    EXPECT_EQ(str(tue.at("end_state")), "ok");
    EXPECT_EQ(tue.at("missing"), Value(false));
    EXPECT_EQ(str(out[0].asRecord().at("start")), tl.iso("Thu 06:00"));
    EXPECT_EQ(out[0].asRecord().at("missing"), Value(true));
}

TEST(WorkPeriods, NoActivityGivesNothing) {
    TimelineBuilder rest("2024-03-04");
    rest.add("Mon 00:00 rest 30:00");
    EXPECT_TRUE(periods(rest).empty());
    TimelineBuilder codriver("2024-03-04");
    codriver.add("Mon 06:00 drive 4:00", "codriver");
    EXPECT_TRUE(periods(codriver).empty());
    EXPECT_EQ(periods(codriver, {}, Value(), std::nullopt, Slot::Codriver).size(), 1u);
}

TEST(WorkPeriods, SevenHourRestSplits) {
    TimelineBuilder seven("2024-03-04");
    seven.add("Mon 00:00 rest 1:00, drive 2:00, rest 7:00, drive 2:00, rest 1:00");
    EXPECT_EQ(periods(seven).size(), 2u);

    TimelineBuilder shorter("2024-03-04");
    shorter.add("Mon 00:00 rest 1:00, drive 2:00, rest 6:59, drive 2:00, rest 1:00");
    const List one = periods(shorter);
    ASSERT_EQ(one.size(), 1u);
    // The span holds the short rests inside it and the one after the last drive.
    EXPECT_EQ(one[0].asRecord().at("minutes"), Value(120 + 419 + 120 + 60));
    EXPECT_EQ(one[0].asRecord().at("drive"), Value(240));

    // Time without records does not end a period.
    TimelineBuilder gap("2024-03-04");
    gap.add("Mon 00:00 rest 1:00, drive 2:00, gap 9:00, drive 2:00, rest 1:00");
    EXPECT_EQ(periods(gap).size(), 1u);
}

TEST(WorkPeriods, OtherActivitiesOnlyGiveNoRecord) {
    Record day;
    day.set("date", "2024-03-04");
    day.set("segments", List{Record{{"slot", "driver"}, {"start", 0}, {"end", 60}, {"type", "rest"}},
                             Record{{"slot", "driver"}, {"start", 60}, {"end", 300}, {"type", "unknown"}},
                             Record{{"slot", "driver"}, {"start", 300}, {"end", 1440}, {"type", "rest"}}});
    EXPECT_TRUE(workPeriods(readDays({&day}), {}, std::nullopt, PlaceCoverage{}, Slot::Driver).empty());
}

struct EntryCase {
    const char* name;
    List places;  // built against threeDays()
    Value coverage;
    const char* beginState;  // of Wednesday's period
    const char* endState;
    int beginIndex;  // index into places of `begin`, -1 for null
    int endIndex;
};

TimelineBuilder kTl = threeDays();
std::string T(const char* pos) { return kTl.iso(pos); }

class Entries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entries, OfWednesday) {
    const EntryCase& c = GetParam();
    const std::vector<Record> p = inOrder(periods(kTl, c.places, c.coverage));
    ASSERT_EQ(p.size(), 3u);
    const Record& wed = p[1];
    EXPECT_EQ(str(wed.at("begin_state")), c.beginState);
    EXPECT_EQ(str(wed.at("end_state")), c.endState);
    EXPECT_EQ(wed.at("begin"), c.beginIndex < 0 ? Value() : c.places[size_t(c.beginIndex)]);
    EXPECT_EQ(wed.at("end_entry"), c.endIndex < 0 ? Value() : c.places[size_t(c.endIndex)]);
    const bool missing = std::string(c.beginState) == "missing" || std::string(c.endState) == "missing";
    EXPECT_EQ(wed.at("missing"), Value(missing));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Entries,
    ::testing::Values(
        EntryCase{"ExactlyThreeHoursOutside",
                  {place(T("Wed 19:00"), false), place(T("Wed 03:00"), true)}, Value(), "ok", "ok", 1, 0},
        EntryCase{"OneMinuteTooFar",
                  {place(T("Wed 19:01"), false), place(T("Wed 02:59"), true)}, Value(), "missing", "missing", -1, -1},
        // An end entry at the period's start and a begin entry at its end still count.
        EntryCase{"AtThePeriodsEdges", {place(T("Wed 06:00"), false), place(T("Wed 16:00"), true)}, Value(), "ok", "ok", 1,
                  0},
        // A begin entry does not count as an end entry, nor the other way round.
        EntryCase{"KindsSwapped", {place(T("Wed 03:00"), false), place(T("Wed 19:00"), true)}, Value(), "missing",
                  "missing", -1, -1},
        // Newest first as the card keeps them: the first begin candidate and the last end candidate.
        EntryCase{"SeveralCandidates",
                  {place(T("Wed 18:00"), false), place(T("Wed 17:00"), false), place(T("Wed 07:00"), true),
                   place(T("Wed 05:00"), true)},
                  Value(), "ok", "ok", 2, 1},
        // Two card insertions in one period, newest first: the begin entry nearest the period's start
        // and the end entry nearest its end, not the second insertion's pair.
        EntryCase{"TwoInsertionsInOnePeriod",
                  {place(T("Wed 16:00"), false), place(T("Wed 12:00"), true), place(T("Wed 11:00"), false),
                   place(T("Wed 06:00"), true)},
                  Value(), "ok", "ok", 3, 0},
        // Checkable from after Wednesday's start: both ends overwritten (the end test looks at the start).
        EntryCase{"CoverageInstantAfterStart", {}, Value(T("Wed 08:00")), "overwritten", "overwritten", -1, -1},
        // The begin test looks at the begin window's start, 03:00.
        EntryCase{"CoverageAtBeginWindow", {}, Value(T("Wed 03:00")), "missing", "missing", -1, -1},
        EntryCase{"CoverageNotParsable", {}, Value("soon"), "missing", "missing", -1, -1},
        // Interval ends are included.
        EntryCase{"IntervalEndsIncluded", {}, Value(List{List{T("Wed 03:00"), T("Wed 06:00")}}), "missing",
                  "missing", -1, -1},
        EntryCase{"OutsideEveryInterval", {},
                  Value(List{List{T("Mon 00:00"), T("Wed 02:59")}, List{T("Wed 06:01"), T("Fri 00:00")}}),
                  "overwritten", "overwritten", -1, -1},
        // A place without a parsable time is not an entry; non-records are skipped.
        EntryCase{"UnusablePlaces", {place("yesterday", true), Value(7), place(T("Wed 16:00"), false)}, Value(),
                  "missing", "ok", -1, 2},
        // A truthy is_begin of another kind counts.
        EntryCase{"IsBeginTruthy", {Record{{"time", T("Wed 06:00")}, {"is_begin", 1}}}, Value(), "ok", "missing", 0,
                  -1}),
    [](const ::testing::TestParamInfo<EntryCase>& i) { return std::string(i.param.name); });

TEST(WorkPeriods, EdgesOfTheDataAreUnknownAndOngoing) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 06:00 drive 4:00, rest 12:00, drive 4:00");
    const std::vector<Record> p = inOrder(periods(tl));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(str(p[0].at("begin_state")), "unknown");
    EXPECT_EQ(str(p[0].at("end_state")), "missing");
    EXPECT_EQ(str(p[1].at("begin_state")), "missing");
    EXPECT_EQ(str(p[1].at("end_state")), "ongoing");
}

TEST(WorkPeriods, SessionClipsTheTimeline) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00, drive 4:00, rest 12:00, drive 4:00, rest 10:00, drive 2:00");
    // Inserted in the middle of the first drive, withdrawn in the middle of the second.
    const CardSession s{tl.at("Mon 08:00"), tl.at("Tue 00:00")};
    const std::vector<Record> p = inOrder(periods(tl, {}, Value(), s));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].at("start"), Value(tl.iso("Mon 08:00")));
    EXPECT_EQ(p[0].at("drive"), Value(120));
    EXPECT_EQ(p[1].at("end"), Value(tl.iso("Tue 00:00")));
    EXPECT_EQ(p[1].at("drive"), Value(120));
    // A session's periods are never "unknown"; one with an end never "ongoing".
    EXPECT_EQ(str(p[0].at("begin_state")), "missing");
    EXPECT_EQ(str(p[1].at("end_state")), "missing");

    const CardSession open{tl.at("Mon 08:00"), std::nullopt};
    const std::vector<Record> q = inOrder(periods(tl, {}, Value(), open));
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(str(q[2].at("end_state")), "ongoing");

    const CardSession outside{tl.at("w1 Mon 00:00"), std::nullopt};
    EXPECT_TRUE(periods(tl, {}, Value(), outside).empty());
}
