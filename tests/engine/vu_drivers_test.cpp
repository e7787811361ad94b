// The per-driver analysis of a vehicle unit: each card's days cut from the
// unit's timeline, the reports gathered and tagged, and driving with no card
// in the driver slot.
#include <gtest/gtest.h>

#include "common/instant.h"
#include "common/json.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/vu_drivers.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "text_join.h"
#include "timeline_builder.h"
#include "vu_unit_fixture.h"

using namespace kv;

namespace {

using kvtest::kCodriver;
using kvtest::kDriver;

// Every card here is Bulgarian; a holder without a name is "Driver <number>".
struct Unit : kvtest::VuUnit {
    Unit() { cardFields.set("nation", "BG"); }
};

// "start-end type[ team]" of every segment of every day, days separated by " | ".
std::string segs(const Days& days) {
    std::string out;
    for (const Day& d : days) {
        if (!out.empty()) out += " | ";
        out += d.date + ":";
        EXPECT_EQ(d.base, parseTS(d.date).value_or(Instant{}));
        for (const Segment& s : d.segments) {
            out += kvtest::join(" ", std::to_string(s.start), "-", std::to_string(s.end), " ", std::string(s.text()));
            if (s.team) out += " team";
            EXPECT_EQ(s.slot, Slot::Driver);
            EXPECT_EQ(s.card, true);
            EXPECT_FALSE(s.unknown);
        }
    }
    return out;
}

Days driverDays(const Record& unit, std::string_view card) { return vuDriverDays(readAnalysisInput(unit), card); }

std::vector<const Record*> withRule(const Record& result, const char* rule) {
    std::vector<const Record*> out;
    for (const Record* v : listM(get(result, "time_report", "violations")))
        if (str(v->at("rule")) == rule) out.push_back(v);
    return out;
}

// The unit's reports as records {drivers, rest_report, time_report}; an
// empty record when there are none.
Record perDriver(const Record& summary) {
    const std::optional<UnitReports> u =
        vuPerDriver(readAnalysisInput(summary), orList(summary.at("card_iw")), nullptr);
    if (!u) return {};
    return Record{{"drivers", driverRecords(u->drivers)},
                  {"rest_report", restReportRecord(u->rest)},
                  {"time_report", timeReportRecord(u->time)}};
}

}  // namespace

TEST(VuDriverDays, CardTimesCutTheUnitTimeline) {
    struct Case {
        const char* name;
        const char* inserted;
        const char* withdrawn;
        const char* want;
    } cases[] = {
        {"inserted during a segment", "Mon 11:00", "Mon 20:00", "2024-03-04: 660-720 drive 720-1200 rest"},
        {"withdrawn during a segment", "Mon 09:00", "Mon 11:30", "2024-03-04: 600-690 drive"},
        // Without a withdrawal the card stays in to the end of the last day of data.
        {"no withdrawal", "Mon 11:00", "", "2024-03-04: 660-720 drive 720-1440 rest | 2024-03-05: 0-60 work"},
        {"withdrawn before the segment", "Mon 08:00", "Mon 10:00", ""},
    };
    for (const auto& c : cases) {
        Unit u;
        u.tl.add("Mon 10:00 drive 2:00, rest 12:00, work 1:00");
        u.card("BG1", c.inserted, c.withdrawn);
        EXPECT_EQ(segs(driverDays(u.summary(), "BG1")), c.want) << c.name;
    }
}

TEST(VuDriverDays, TwoDriversTakingTurns) {
    Unit u;
    u.tl.add("Mon 06:00 drive 8:00");
    u.tl.add("Mon 06:00 avail 8:00", "codriver");
    u.card("A", "Mon 06:00", "Mon 10:00").card("B", "Mon 06:00", "Mon 10:00", kCodriver);
    u.card("A", "Mon 10:00", "Mon 14:00", kCodriver).card("B", "Mon 10:00", "Mon 14:00");
    // Each driver gets his own activities from both slots, all in the slot
    // "driver", in the order of their start, and team time wherever the other
    // slot held a card.
    EXPECT_EQ(segs(driverDays(u.summary(), "A")), "2024-03-04: 360-600 drive team 600-840 avail team");
    EXPECT_EQ(segs(driverDays(u.summary(), "B")), "2024-03-04: 360-600 avail team 600-840 drive team");
}

TEST(VuDriverDays, TeamOnlyWhileTheOtherSlotHoldsACard) {
    struct Case {
        const char* in;
        const char* out;
        const char* want;
    } cases[] = {
        // A co-driver card during part of the segment makes the whole clipped segment team time.
        {"Mon 08:00", "Mon 09:00", "2024-03-04: 360-600 drive team"},
        // One that only touches the segment, at either end, does not.
        {"Mon 10:00", "Mon 11:00", "2024-03-04: 360-600 drive"},
        {"Mon 05:00", "Mon 06:00", "2024-03-04: 360-600 drive"},
    };
    for (const auto& c : cases) {
        Unit u;
        u.tl.add("Mon 06:00 drive 4:00");
        u.card("A", "Mon 06:00", "Mon 10:00").card("B", c.in, c.out, kCodriver);
        EXPECT_EQ(segs(driverDays(u.summary(), "A")), c.want) << c.in;
    }
}

TEST(VuPerDriver, NoDaysGiveAnEmptyRecord) {
    Unit u;
    u.card("A", "Mon 06:00", "Mon 10:00");
    EXPECT_TRUE(perDriver(u.summary()).empty());
}

TEST(VuPerDriver, DrivingWithoutACard) {
    struct Case {
        const char* name;
        const char* timeline;
        std::vector<std::pair<int64_t, const char*>> stretches;  // minutes, severity, in time order
        const char* lastText;
    } cases[] = {
        {"4 min and 3 min 30 min apart join", "Mon 06:00 drive 0:04 nocard, rest 0:30, drive 0:03 nocard, rest 1:00",
         {{7, "bad"}},
         "Шофиране без карта в слота на водача: 0:07 ч"},
        {"31 min apart stay apart", "Mon 06:00 drive 0:04 nocard, rest 0:31, drive 0:03 nocard, rest 1:00",
         {{4, "warn"}, {3, "warn"}},
         "Шофиране без карта в слота на водача: 0:03 ч — кратко придвижване (маневра, сервиз?), проверете"},
        {"a long stretch", "Mon 06:00 drive 1:35 nocard, rest 1:00", {{95, "bad"}},
         "Шофиране без карта в слота на водача: 1:35 ч"},
        {"driving with a card is no case", "Mon 06:00 drive 2:00, rest 1:00", {}, nullptr},
    };
    for (const auto& c : cases) {
        Unit u;
        u.tl.add(c.timeline);
        Record r = perDriver(u.summary());
        // No insertion records: nobody is analysed, but the stretches are reported.
        EXPECT_TRUE(orList(r.at("drivers")).empty()) << c.name;
        EXPECT_EQ(toJSON(get(r, "rest_report", "summary")), R"({"bad":0,"breaks_bad":0,"daily":0,"warn":0,"weekly":0})")
            << c.name;
        auto found = withRule(r, "drive_without_card");
        ASSERT_EQ(found.size(), c.stretches.size()) << c.name;
        EXPECT_EQ(orList(get(r, "time_report", "violations")).size(), found.size()) << c.name;
        // In time order here; the country check sorts them newest first later.
        for (size_t i = 0; i < found.size(); ++i) {
            const auto& [m, severity] = c.stretches[i];
            EXPECT_EQ(found[i]->at("actual"), Value(m)) << c.name;
            EXPECT_EQ(found[i]->at("over"), Value(m)) << c.name;
            EXPECT_EQ(found[i]->at("severity"), Value(severity)) << c.name;
            EXPECT_EQ(found[i]->at("eu"), Value("VSI")) << c.name;
            EXPECT_EQ(found[i]->at("fine_bgn"), Value(500)) << c.name;
        }
        if (c.lastText) {
            EXPECT_EQ(found.back()->at("text"), Value(c.lastText)) << c.name;
        }
    }
}

TEST(VuPerDriver, StretchTimes) {
    Unit u;
    u.tl.add("Mon 06:00 drive 0:10 nocard, rest 0:30, drive 0:20 nocard, rest 1:00");
    Record r = perDriver(u.summary());
    auto found = withRule(r, "drive_without_card");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->at("time"), Value(u.tl.iso("Mon 06:00")));
    EXPECT_EQ(found[0]->at("end"), Value(u.tl.iso("Mon 07:00")));
    EXPECT_EQ(found[0]->at("actual"), Value(30));
    EXPECT_TRUE(found[0]->at("norm").isNull());
}

TEST(VuPerDriver, ReportsPerDriverTaggedAndGathered) {
    Unit u;
    // A drives Monday and Tuesday with a 15-hour rest between, B Wednesday
    // and, after 13 hours of rest, Thursday.
    u.tl.add("Mon 06:00 drive 4:00, rest 0:45, drive 4:00, rest 15:15, drive 4:00, rest 0:45, drive 4:00, rest 11:15");
    u.tl.add("Wed 06:00 drive 5:00, rest 13:00, Thu 00:00 drive 1:00");
    u.card("A", "Mon 05:50", "Tue 14:59").card("B", "Wed 05:50", "");
    Record r = perDriver(u.summary());
    const List& drivers = orList(r.at("drivers"));
    ASSERT_EQ(drivers.size(), 2u);
    // Drivers in the order first met in card_iw (newest insertion first).
    EXPECT_EQ(get(drivers[0], "driver"), Value("Driver B"));
    EXPECT_EQ(get(drivers[0], "driver_card"), Value("B"));
    EXPECT_EQ(get(drivers[0], "days"), Value(2));
    EXPECT_EQ(get(drivers[1], "driver"), Value("Driver A"));
    EXPECT_EQ(get(drivers[1], "days"), Value(2));
    EXPECT_TRUE(get(drivers[1], "summary").isRecord());
    EXPECT_TRUE(truthy(get(drivers[1], "summary")));

    // The working days of both, newest first, each with its driver.
    const List& periods = orList(get(r, "time_report", "periods"));
    std::string rows;
    for (const auto& p : periods)
        rows += str(get(p, "driver_card")) + " " + str(get(p, "start")) + " " + pyStr(get(p, "drive")) + "\n";
    EXPECT_EQ(rows, "B " + u.tl.iso("Thu 00:00") + " 60\nB " + u.tl.iso("Wed 06:00") + " 300\nA " +
                        u.tl.iso("Tue 06:00") + " 480\nA " + u.tl.iso("Mon 06:00") + " 480\n");
    for (const char* key : {"rests", "breaks"})
        for (const auto& x : orList(get(r, "rest_report", key))) EXPECT_TRUE(get(x, "driver").isString()) << key;
    for (const char* key : {"violations", "periods", "weeks"})
        for (const auto& x : orList(get(r, "time_report", key))) EXPECT_TRUE(get(x, "driver_card").isString()) << key;
    EXPECT_FALSE(orList(get(r, "time_report", "weeks")).empty());
    EXPECT_EQ(toJSON(get(r, "time_report", "summary")), R"({"avg_week_working":null,"full_weeks":null,"per_driver":true})");
    // A's 15:15 rest is the one daily rest listed (the rest at the end of a
    // driver's own data is still going on).
    EXPECT_GE(iget(get(r, "rest_report", "summary"), "daily"), 1);
}

// Each driver's rest rows show the classification of his own violation,
// not of the one at the same place in another driver's list.
TEST(VuPerDriver, EachRestRowShowsItsDriversViolation) {
    Unit u;
    u.tl.add("Mon 06:00 drive 1:00, rest 24:00, drive 1:00, rest 8:00, drive 1:00");  // A: 1 h short
    u.tl.add("Wed 06:00 drive 1:00, rest 24:00, drive 1:00, rest 7:00, drive 1:00");  // B: 2 h short
    u.card("A", "Mon 06:00", "Tue 17:00").card("B", "Wed 06:00", "Thu 16:00");
    const Record r = perDriver(u.summary());
    std::string shown;
    for (const auto& x : orList(get(r, "rest_report", "rests")))
        if (get(x, "status") == Value("bad"))
            shown += str(get(x, "driver_card")) + " " + pyStr(get(x, "minutes")) + " " + str(get(x, "rule")) + " " +
                     str(get(x, "eu")) + " " + pyStr(get(x, "fine_bgn")) + "\n";
    EXPECT_EQ(shown, "B 420 daily_rest_reduced SI 300\nA 480 daily_rest_reduced  200\n");
}

TEST(VuPerDriver, RestCountsAndOrderAcrossDrivers) {
    Unit u;
    // Both drivers rest from the same instant: A (met first) before B.
    u.tl.add("Mon 06:00 drive 1:00, rest 24:00, drive 1:00, rest 9:00, drive 1:00, rest 8:59, drive 1:00");
    u.tl.add("Mon 06:00 work 1:00, rest 24:00, work 1:00", "codriver");
    u.card("B", "Mon 06:00", "Tue 08:00", kCodriver).card("A", "Mon 06:00", "Thu 00:00");
    Record r = perDriver(u.summary());
    const List& rests = orList(get(r, "rest_report", "rests"));
    std::string order;
    for (const auto& x : rests) order += str(get(x, "driver_card")) + pyStr(get(x, "minutes")) + " ";
    EXPECT_EQ(order, "A539 A540 A1440 B1440 ");
    // 1440 counts as weekly, 540 as daily, 539 as neither.
    const Value& sum = get(r, "rest_report", "summary");
    EXPECT_EQ(get(sum, "weekly"), Value(2));
    EXPECT_EQ(get(sum, "daily"), Value(1));
    int64_t bad = 0, warn = 0;
    for (const auto& x : rests) {
        bad += get(x, "status") == Value("bad");
        warn += get(x, "status") == Value("warn");
    }
    EXPECT_EQ(get(sum, "bad"), Value(bad));
    EXPECT_EQ(get(sum, "warn"), Value(warn));
    EXPECT_GE(bad, 1);  // 8:59 is too short
}

// A driver whose card goes in after the unit's data begin is known from the
// insertion: his first working day is judged whole (night work included),
// while one whose card was in from the data's start is not.
TEST(VuPerDriver, FirstWorkingDayJudgedFromAnInsertionInsideTheData) {
    // 10 h 40 of driving and work with breaks, partly at night (22:00 to
    // 06:00 in Sofia is 20:00 to 04:00 UTC in March), then a rest that runs to
    // the end of the data.
    const char* const evening =
        "Mon 00:00 rest 20:00, work 0:10, drive 4:00, rest 0:45, drive 4:00, rest 0:45, work 2:30, rest 9:00";
    const char* const fromMidnight =
        "Mon 00:00 work 0:10, drive 4:00, rest 0:45, drive 4:00, rest 0:45, work 2:30, rest 9:00";
    struct Case {
        const char* name;
        const char* timeline;
        const char* inserted;
        const char* rules;  // the driver's violations
        bool partial;       // the first working day counts as begun before the data
    } cases[] = {
        {"inserted inside the data as the work begins", evening, "Mon 20:00", "night_work", false},
        {"inserted before the data, working from its start", fromMidnight, "w-1 Sun 23:00", "", true},
        {"inserted at the data's first minute", fromMidnight, "Mon 00:00", "", true},
    };
    for (const Case& c : cases) {
        Unit u;
        u.tl.add(c.timeline);
        u.card("BG1", c.inserted, "");
        const Record r = perDriver(u.summary());
        std::string rules;
        for (const auto& v : orList(get(r, "time_report", "violations"))) {
            if (str(get(v, "rule")) == "drive_without_card") continue;
            rules += (rules.empty() ? "" : ",") + str(get(v, "rule"));
        }
        EXPECT_EQ(rules, c.rules) << c.name;
        const List& periods = orList(get(r, "time_report", "periods"));
        ASSERT_EQ(periods.size(), 1u) << c.name;
        EXPECT_EQ(get(periods[0], "partial"), Value(c.partial)) << c.name;
        EXPECT_EQ(get(periods[0], "working"), Value(640)) << c.name;
        // The rest at the end of the data is still running, never short.
        const List& rests = orList(get(r, "rest_report", "rests"));
        ASSERT_FALSE(rests.empty()) << c.name;
        EXPECT_EQ(get(rests[0], "status"), Value("info")) << c.name;
    }
}
