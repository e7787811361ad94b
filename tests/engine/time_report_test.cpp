#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/instant.h"
#include "common/json.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/context.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/time_report.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "timeline_builder.h"

using namespace kv;
using kvtest::dayList;
using kvtest::TimelineBuilder;

namespace {

const std::string kArt12 =
    "Възможно изключение по чл. 12 (шофиране до +%s за достигане на базата или дома за седмична почивка) — законно "
    "само ако водачът е отбелязал причината ръчно (разпечатка/обратна страна на листа) и удължението е компенсирано "
    "до края на 3-тата следваща седмица";

std::string art12(const std::string& hm) {
    std::string s = kArt12;
    s.replace(s.find("%s"), 2, hm);
    return s;
}

// The report, finalized as the pipelines do, as the summary's record.
Record timeRecord(const DayList& days, const RestReportResult* rest, const Ctx* ctx) {
    return timeReportRecord(finalize(TimeReport(restBlocks(readDays(days), ctx), rest, ctx)));
}

Record run(const TimelineBuilder& tl, const Ctx* ctx = nullptr, const RestReportResult* rest = nullptr) {
    const List days = tl.days();
    return timeRecord(dayList(days), rest, ctx);
}

// Working day rows in time order (the report lists them latest first).
std::vector<Record> periods(const Record& report) {
    std::vector<Record> out;
    for (const Value& v : report.at("periods").asList()) out.push_back(v.asRecord());
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<Record> violationsOf(const Record& report, const std::string& rule) {
    std::vector<Record> out;
    for (const Value& v : report.at("violations").asList())
        if (str(v.asRecord().at("rule")) == rule) out.push_back(v.asRecord());
    return out;
}

std::vector<std::string> rules(const Record& report) {
    std::vector<std::string> out;
    for (const Value& v : report.at("violations").asList()) out.push_back(str(v.asRecord().at("rule")));
    return out;
}

// A working day from 06:00 UTC with the given driving (two breaks of 45
// minutes, no night work), followed by the gap to the next item.
std::string drivingDay(const std::string& day, int driveMinutes) {
    const int first = std::min(driveMinutes, 240);
    const int second = std::min(driveMinutes - first, 240);
    const int third = driveMinutes - first - second;
    std::string s = day + " 06:00 drive " + hmf(first);
    if (second > 0) s += ", rest 0:45, drive " + hmf(second);
    if (third > 0) s += ", rest 0:45, drive " + hmf(third);
    return s;
}

// Monday and Tuesday use both extensions (9:30 each); the day under test
// is Wednesday. The data starts on Monday 00:00 with a rest.
TimelineBuilder afterTwoExtensions(const std::string& wednesday) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00");
    tl.add(drivingDay("Mon", 570));
    tl.add(drivingDay("Tue", 570));
    tl.add(wednesday);
    return tl;
}

}  // namespace

TEST(TimeReport, NoSegmentsGivesTheEmptyReportWithoutCounters) {
    // As the report leaves TimeReport, before the caller finalizes it.
    const Record r = timeReportRecord(TimeReport(Timeline{}, nullptr, nullptr));
    EXPECT_EQ(toJSON(Value(r)), R"({"periods":[],"summary":{},"violations":[],"weeks":[]})");
}

TEST(TimeReport, ExtensionsAreCountedPerWeekAndTheThirdIsNoExtension) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00");
    for (const char* d : {"Mon", "Tue", "Wed", "Thu"}) tl.add(drivingDay(d, 570));
    tl.add("Fri 06:00 work 1:00");  // Thursday ends with a daily rest, not the weekly one
    tl.add(drivingDay("w1 Mon", 570));
    tl.add("w1 Tue 06:00 work 1:00");
    const Record r = run(tl);
    const std::vector<Record> p = periods(r);
    ASSERT_EQ(p.size(), 7u);

    EXPECT_EQ(str(p[0].at("status")), "warn");
    EXPECT_EQ(str(p[0].at("note")), "Удължено (над 9 ч) — 1-во от 2 позволени за седмицата");
    EXPECT_EQ(str(p[1].at("note")), "Удължено (над 9 ч) — 2-во от 2 позволени за седмицата");
    for (int i : {2, 3}) {
        EXPECT_EQ(str(p[i].at("status")), "bad") << i;
        EXPECT_EQ(str(p[i].at("note")), "Над 9 ч, а двете удължения за седмицата вече са използвани") << i;
    }
    // A new week starts a new count.
    EXPECT_EQ(str(p[5].at("note")), "Удължено (над 9 ч) — 1-во от 2 позволени за седмицата");

    const std::vector<Record> v = violationsOf(r, "daily_drive_noext");
    ASSERT_EQ(v.size(), 2u);
    const Record& wed = v[1];  // latest first
    EXPECT_EQ(wed.at("time"), Value(tl.iso("Wed 06:00")));
    EXPECT_EQ(wed.at("end"), Value(tl.iso("Wed 17:00")));
    EXPECT_EQ(wed.at("norm"), Value(540));
    EXPECT_EQ(wed.at("actual"), Value(570));
    EXPECT_EQ(wed.at("over"), Value(30));
    EXPECT_EQ(wed.at("eu"), Value());
    EXPECT_EQ(wed.at("eu_label"), Value("Леко"));
    EXPECT_EQ(wed.at("fine_bgn"), Value(100));
    EXPECT_EQ(str(wed.at("text")),
              "Шофиране 9:30 в един работен ден — двете удължения до 10 ч за седмицата от 2024-03-04 вече са "
              "използвани (макс. 9 ч)");
    EXPECT_EQ(iget(r.at("summary"), "extended_days"), 3);
}

struct DrivingCase {
    const char* name;
    std::string wednesday;  // the day under test and what follows it
    bool aetr;              // a place in "TR" in that week
    const char* rule;
    const char* status;
    int64_t over;
    Value eu;
    const char* allowance;  // the Article 12 allowance in the texts, "" when none
};

class DailyDriving : public ::testing::TestWithParam<DrivingCase> {};

TEST_P(DailyDriving, Verdict) {
    const DrivingCase& c = GetParam();
    TimelineBuilder tl = afterTwoExtensions(c.wednesday);
    Ctx ctx;
    if (c.aetr) {
        const List places{Record{{"time", tl.iso("Mon 07:00")}, {"country", "TR"}}};
        ctx = BuildCtx(List{}, places, List{});
    }
    const Record r = run(tl, &ctx);
    const std::vector<Record> p = periods(r);
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(str(p[2].at("status")), c.status);
    const std::vector<Record> v = violationsOf(r, c.rule);
    ASSERT_EQ(v.size(), 1u) << toJSON(r.at("violations"));
    EXPECT_EQ(v[0].at("over"), Value(c.over));
    EXPECT_EQ(v[0].at("eu"), c.eu);
    EXPECT_EQ(str(v[0].at("severity")), c.status);
    const std::string text = str(v[0].at("text"));
    const std::string note = str(p[2].at("note"));
    if (*c.allowance) {
        EXPECT_EQ(text.substr(text.size() - art12(c.allowance).size()), art12(c.allowance));
        EXPECT_NE(note.find("; възможно чл. 12"), std::string::npos) << note;
    } else {
        EXPECT_EQ(text.find("чл. 12"), std::string::npos) << text;
        EXPECT_EQ(note.find("чл. 12"), std::string::npos) << note;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DailyDriving,
    ::testing::Values(
        // 13:30 without any break of 15 minutes: most serious.
        DrivingCase{"NoBreakMSI", "Wed 05:00 drive 13:30, rest 0:10, work 0:20, gap 20:00, work 1:00", false,
                    "daily_drive_noext", "bad", 270, Value("MSI"), ""},
        // The same driving with a 15-minute break is only VSI.
        DrivingCase{"WithBreakVSI", "Wed 05:00 drive 6:00, rest 0:15, drive 7:30, gap 20:00, work 1:00", false,
                    "daily_drive_noext", "bad", 270, Value("VSI"), ""},
        // 9:40 ending with a 48-hour rest inside the data: 60 minutes allowed.
        DrivingCase{"Art12Sixty", drivingDay("Wed", 580) + ", rest 48:00, work 1:00", false, "daily_drive_noext",
                    "warn", 40, Value(), "1:00"},
        // The same in an AETR week: no allowance.
        DrivingCase{"Art12NotUnderAetr", drivingDay("Wed", 580) + ", rest 48:00, work 1:00", true,
                    "daily_drive_noext", "bad", 40, Value(), ""},
        // A rest reaching the end of the data gives no allowance.
        DrivingCase{"Art12NeedsRestInsideData", drivingDay("Wed", 580) + ", rest 48:00", false, "daily_drive_noext",
                    "bad", 40, Value(), ""},
        // 11:00 with 2:00 after a 30-minute break, then a regular weekly rest: 120 allowed.
        DrivingCase{"Art12OneTwenty",
                    "Wed 06:00 drive 4:30, rest 0:45, drive 4:30, rest 0:30, drive 2:00, rest 46:00, work 1:00",
                    false, "daily_drive_noext", "warn", 120, Value("VSI"), "2:00"},
        // 120 needs a regular weekly rest: 25 hours is not enough.
        DrivingCase{"Art12OneTwentyNeedsRegularRest",
                    "Wed 06:00 drive 4:30, rest 0:45, drive 4:30, rest 0:30, drive 2:00, rest 25:00, work 1:00",
                    false, "daily_drive_noext", "bad", 120, Value("VSI"), ""},
        // The driving after the 30-minute break exceeds the excess: no allowance.
        DrivingCase{"Art12OneTwentyLastStretchTooLong",
                    "Wed 06:00 drive 4:30, rest 0:45, drive 3:30, rest 0:30, drive 2:30, rest 46:00, work 1:00",
                    false, "daily_drive_noext", "bad", 90, Value("SI"), ""}),
    [](const ::testing::TestParamInfo<DrivingCase>& i) { return std::string(i.param.name); });

TEST(TimeReport, DrivingOverTenHoursOnAnExtensionDay) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00");
    tl.add(drivingDay("Mon", 630));
    tl.add("Tue 06:00 work 1:00");
    const Record r = run(tl);
    const std::vector<Record> v = violationsOf(r, "daily_drive_ext");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("norm"), Value(600));
    EXPECT_EQ(v[0].at("actual"), Value(630));
    EXPECT_EQ(v[0].at("over"), Value(30));
    EXPECT_EQ(v[0].at("eu"), Value());
    EXPECT_EQ(str(v[0].at("text")), "Шофиране 10:30 в един работен ден (удължено до 10 ч — 1-во за седмицата)");
    const Record p = periods(r)[0];
    EXPECT_EQ(str(p.at("status")), "bad");
    EXPECT_EQ(str(p.at("note")), "Над удължените 10 ч с 0:30");
    // An extension over 10 hours still uses up one of the two.
    EXPECT_EQ(iget(r.at("summary"), "extended_days"), 0);
}

// A week of 57 hours of driving (three extended days of 10 hours, three of
// 9 hours); the last day ends with the rest given.
Record weekOf57Hours(const std::string& restAfterSaturday) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00");
    for (const char* d : {"Mon", "Tue"}) tl.add(drivingDay(d, 600));
    for (const char* d : {"Wed", "Thu", "Fri"}) tl.add(drivingDay(d, 540));
    tl.add(drivingDay("Sat", 600) + ", rest " + restAfterSaturday + ", work 1:00");
    tl.add("w1 Tue 06:00 work 1:00");
    return run(tl);
}

TEST(TimeReport, Article12AllowanceOfADayCoversTheWeek) {
    // Saturday, after both extensions, ends with a 48-hour rest: 60 minutes
    // allowed, which also cover the weekly excess of 60 minutes.
    const Record r = weekOf57Hours("48:00");
    const Record week = r.at("weeks").asList().back().asRecord();  // latest first
    EXPECT_EQ(week.at("drive"), Value(3420));
    EXPECT_EQ(str(week.at("status")), "warn");
    EXPECT_EQ(str(week.at("note")), "Шофиране над 56 ч (+1:00); възможно чл. 12");
    const std::vector<Record> v = violationsOf(r, "weekly_drive");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(str(v[0].at("severity")), "warn");
    EXPECT_EQ(str(v[0].at("text")), "Шофиране 57:00 за седмицата от 2024-03-04 (макс. 56 ч) — " + art12("1:00"));
    EXPECT_EQ(v[0].at("over"), Value(60));
    EXPECT_EQ(v[0].at("eu"), Value());
    EXPECT_EQ(str(violationsOf(r, "daily_drive_noext").at(0).at("severity")), "warn");

    // With a daily rest after Saturday nothing is allowed.
    const Record bad = weekOf57Hours("12:00");
    const Record badWeek = bad.at("weeks").asList().back().asRecord();
    EXPECT_EQ(str(badWeek.at("status")), "bad");
    EXPECT_EQ(str(badWeek.at("note")), "Шофиране над 56 ч (+1:00)");
    const std::vector<Record> bv = violationsOf(bad, "weekly_drive");
    ASSERT_EQ(bv.size(), 1u);
    EXPECT_EQ(str(bv[0].at("severity")), "bad");
    EXPECT_EQ(str(bv[0].at("text")), "Шофиране 57:00 за седмицата от 2024-03-04 (макс. 56 ч)");
}

struct BreakCase {
    const char* name;
    std::string day;
    std::vector<std::string> times;  // of the work_breaks violations, in time order
    std::vector<int64_t> actual;
};

class WorkingTimeBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(WorkingTimeBreaks, Reported) {
    const BreakCase& c = GetParam();
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00, " + c.day + ", rest 12:00, work 0:30");
    const Record r = run(tl);
    std::vector<Record> v = violationsOf(r, "work_breaks");
    std::reverse(v.begin(), v.end());
    ASSERT_EQ(v.size(), c.times.size()) << toJSON(r.at("violations"));
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].at("time"), Value(tl.iso(c.times[i])));
        EXPECT_EQ(v[i].at("actual"), Value(c.actual[i]));
        const int64_t norm = i == 0 ? 30 : 45;  // required after 6 h, after 9 h
        EXPECT_EQ(v[i].at("norm"), Value(norm));
        EXPECT_EQ(v[i].at("over"), Value(norm - c.actual[i]));
        EXPECT_EQ(v[i].at("eu"), Value());
        EXPECT_EQ(v[i].at("fine_bgn"), Value());
    }
    if (!v.empty()) {
        EXPECT_EQ(str(periods(r)[0].at("status")), "bad");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkingTimeBreaks,
    ::testing::Values(
        // 6:10 of work with 20 minutes of breaks: one violation when minute 360 is passed.
        BreakCase{"SixTenWithTwenty", "work 3:00, rest 0:20, work 3:10", {"Mon 12:20"}, {20}},
        // 30 minutes of breaks are enough for six hours.
        BreakCase{"SixTenWithThirty", "work 3:00, rest 0:30, work 3:10", {}, {}},
        // A 10-minute rest is no break part.
        BreakCase{"TenMinutesDoNotCount", "work 3:00, rest 0:10, work 3:10", {"Mon 12:10"}, {0}},
        // Both thresholds: 20 minutes at 6 h, 35 minutes at 9 h.
        BreakCase{"BothThresholds", "work 3:00, rest 0:20, work 3:10, rest 0:15, work 3:00",
                  {"Mon 12:20", "Mon 15:35"}, {20, 35}},
        // Availability is neither working time nor a break.
        BreakCase{"AvailabilityIgnored", "work 3:00, avail 2:00, rest 0:30, work 3:10", {}, {}},
        // Driving counts as working time.
        BreakCase{"DrivingCounts", "drive 4:00, rest 0:20, work 2:30", {"Mon 12:20"}, {20}}),
    [](const ::testing::TestParamInfo<BreakCase>& i) { return std::string(i.param.name); });

TEST(TimeReport, SevenHourRestEndsAWorkingDaySixHoursDoNot) {
    // The rest of 10 h begins at 22:00, so only 8 h of it lie inside the 24 h
    // after Monday 06:00: the 7 h are no first part of a split rest.
    TimelineBuilder seven("2024-03-04");
    seven.add("Mon 00:00 rest 6:00, drive 3:00, rest 7:00, drive 6:00, rest 10:00, work 0:30");
    TimelineBuilder six("2024-03-04");
    six.add("Mon 00:00 rest 6:00, drive 3:00, rest 6:00, drive 3:00, rest 10:00, work 0:30");
    EXPECT_EQ(periods(run(seven)).size(), 3u);
    const std::vector<Record> p = periods(run(six));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].at("drive"), Value(360));
    EXPECT_EQ(p[0].at("duty"), Value(720));
}

TEST(TimeReport, SplitFirstPartOfSevenToNineHoursDoesNotEndTheWorkingDay) {
    struct Case {
        const char* name;
        const char* day;
        size_t periods;
        int64_t firstDrive;  // of the first working day after the lead-in rest
    } cases[] = {
        {"8 h, then 10 h inside the 24 h", "Mon 00:00 rest 6:00, drive 4:00, rest 8:00, drive 2:00, rest 10:00, work 0:30",
         2, 360},
        {"8 h 59, then 9 h inside the 24 h", "Mon 00:00 rest 6:00, drive 4:00, rest 8:59, drive 2:01, rest 9:00, work 0:30",
         2, 361},
        {"9 h first: a reduced daily rest ends the day",
         "Mon 00:00 rest 6:00, drive 4:00, rest 9:00, drive 1:00, rest 10:00, work 0:30", 3, 240},
        {"8 h, the second part reaching past the 24 h",
         "Mon 00:00 rest 6:00, drive 4:00, rest 8:00, drive 5:00, rest 10:00, work 0:30", 3, 240},
        {"8 h with no second part", "Mon 00:00 rest 6:00, drive 4:00, rest 8:00, drive 2:00, rest 1:00, work 0:30", 2,
         240},
    };
    for (const Case& c : cases) {
        TimelineBuilder tl("2024-03-04");
        tl.add(c.day);
        const std::vector<Record> p = periods(run(tl));
        ASSERT_EQ(p.size(), c.periods) << c.name;
        EXPECT_EQ(p[0].at("drive"), Value(c.firstDrive)) << c.name;
    }
}

struct NightCase {
    const char* name;
    const char* monday;
    std::string day;  // after a lead-in rest from Monday 00:00
    bool atDataStart;
    int64_t night;
    bool violation;
};

class NightWork : public ::testing::TestWithParam<NightCase> {};

TEST_P(NightWork, LocalTime) {
    const NightCase& c = GetParam();
    TimelineBuilder tl(c.monday);
    tl.add(c.atDataStart ? c.day : "Mon 00:00 rest 1:00, " + c.day);
    tl.add("rest 12:00, work 0:30");
    const Record r = run(tl);
    const Record p = periods(r)[0];
    EXPECT_EQ(p.at("night"), Value(c.night));
    EXPECT_EQ(p.at("partial"), Value(c.atDataStart));
    const std::vector<Record> v = violationsOf(r, "night_work");
    ASSERT_EQ(v.size(), c.violation ? 1u : 0u);
    if (c.violation) {
        EXPECT_EQ(str(p.at("status")), "bad");
        EXPECT_EQ(str(p.at("note")), "Нощен труд и над 10 ч работно време (+1:00)");
        EXPECT_EQ(v[0].at("actual"), Value(660));
        EXPECT_EQ(v[0].at("over"), Value(60));
        EXPECT_EQ(str(v[0].at("text")), "Нощен труд (" + hmf(c.night) +
                                            " ч между 22:00 и 06:00 българско време) и работно време 11:00 в "
                                            "работния ден (макс. 10 ч за 24 ч при нощен труд)");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NightWork,
    ::testing::Values(
        // 20:00 to 08:00 local (UTC+2 in March): 11 h of driving and work, 7 h of it at night.
        NightCase{"EveningToMorning", "2024-03-04",
                  "Mon 18:00 drive 4:30, rest 0:45, work 2:00, rest 0:15, drive 4:30", false, 420, true},
        // The same day at the very start of the data is not judged.
        NightCase{"AtDataStartNotJudged", "2024-03-04",
                  "Mon 18:00 drive 4:30, rest 0:45, work 2:00, rest 0:15, drive 4:30", true, 420, false},
        // 03:00 UTC is 05:00 local in winter: one hour of night work.
        NightCase{"WinterEarlyStart", "2024-03-04", "Mon 03:00 drive 4:30, rest 0:45, work 2:00, rest 0:15, drive 4:30",
                  false, 60, true},
        // In summer 03:00 UTC is 06:00 local: no night work at all.
        NightCase{"SummerEarlyStart", "2024-07-01", "Mon 03:00 drive 4:30, rest 0:45, work 2:00, rest 0:15, drive 4:30",
                  false, 0, false},
        // Ten hours of working time are allowed even with night work.
        NightCase{"TenHoursAllowed", "2024-03-04", "Mon 18:00 drive 4:30, rest 0:45, work 1:00, rest 0:15, drive 4:30",
                  false, 420, false}),
    [](const ::testing::TestParamInfo<NightCase>& i) { return std::string(i.param.name); });

TEST(TimeReport, NotesForTheEdgesOfTheData) {
    TimelineBuilder tl("2024-03-04");
    tl.add(drivingDay("Mon", 570) + ", rest 12:00, drive 2:00");
    const std::vector<Record> p = periods(run(tl));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(str(p[0].at("note")), "Удължено (над 9 ч) — 1-во от 2 позволени за седмицата; Започнал преди изтегления период");
    EXPECT_EQ(p[0].at("partial"), Value(true));
    EXPECT_EQ(p[0].at("ongoing"), Value(false));
    EXPECT_EQ(str(p[1].at("note")), "Тече към момента на изтегляне");
    EXPECT_EQ(p[1].at("ongoing"), Value(true));
}

TEST(TimeReport, TakesOverTheRestReportViolationsAndCountsThem) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00");
    for (const char* d : {"Mon", "Tue", "Wed"}) tl.add(drivingDay(d, 570));
    tl.add("Thu 06:00 work 1:00");
    // A six_days violation without a fine and a reduced daily rest 40 minutes short (fine 200).
    RestReportResult rest;
    rest.violations.push_back(violation(RuleId::SixDays, *parseTS(tl.iso("Wed 06:00")), RuleMessage(), std::nullopt, {},
                                        std::nullopt, std::nullopt, Severity::Bad));
    rest.violations.push_back(violation(RuleId::DailyRestReduced, *parseTS(tl.iso("Tue 03:00")), RuleMessage(), 540, {},
                                        500, std::nullopt, Severity::Bad));
    ASSERT_EQ(rest.violations[1].cls.fineBgn, 200);
    const Record r = run(tl, nullptr, &rest);
    // Latest first; at equal times the report's own violation stays first.
    EXPECT_EQ(rules(r), (std::vector<std::string>{"daily_drive_noext", "six_days", "daily_rest_reduced"}));
    const Record& s = r.at("summary").asRecord();
    EXPECT_EQ(s.at("bad"), Value(3));
    EXPECT_EQ(s.at("fine_bgn"), Value(300));
    EXPECT_EQ(s.at("full_weeks"), Value(0));
    EXPECT_EQ(s.at("avg_week_working"), Value(0));
    EXPECT_EQ(s.at("extended_days"), Value(2));
}

TEST(TimeReport, WithoutContextDrivingIsNeverOutOfScope) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00, drive 4:00, rest 12:00, work 0:30");
    const List days = tl.days();
    Ctx ctx = BuildCtx(List{Record{{"time", tl.iso("Mon 05:00")}, {"code", 1}}}, List{}, List{});
    EXPECT_EQ(periods(timeRecord(dayList(days), nullptr, nullptr))[0].at("drive"), Value(240));
    const Record out = periods(timeRecord(dayList(days), nullptr, &ctx))[0];
    EXPECT_EQ(out.at("drive"), Value(0));
    EXPECT_EQ(out.at("work"), Value(240));
}
