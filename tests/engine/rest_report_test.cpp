/*
 * Builds short driver timelines from text, runs them through the rest report and checks the rows,
 * violations, break records and summary that come out. A test describes its days with
 * TimelineBuilder, run() turns them into one report record, and rowsInOrder(), rowStarting() and
 * violationsOf() pick out the parts to check. Expected times are written by hand from the
 * timeline, so changing one duration shifts every later start and the values that depend on it.
 * Tests that need recorded countries, ferry starts or a partial data set pass a Ctx; the rest run
 * with a null one. The last test runs decoded reference files through the same steps and checks
 * only properties that hold for whatever data they contain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/instant.h"
#include "common/json.h"
#include "engine/analysis/analysis_input.h"
#include "engine/analysis/context.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/rest_report.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"
#include "text_join.h"
#include "timeline_builder.h"

using namespace kv;
using kvtest::dayList;
using kvtest::TimelineBuilder;

namespace {

// The report as the summary's record.
Record restRecord(const DayList& days, const Ctx* ctx) {
    // The same ctx goes in twice: to restBlocks, which forms the blocks from the days read, and to
    // RestReport, which judges them. It may be null, as in most tests here.
    return restReportRecord(RestReport(restBlocks(readDays(days), ctx), ctx));
}

// Leaving out ctx gives the report without recorded countries, ferries or the partial flag.
Record run(const TimelineBuilder& tl, const Ctx* ctx = nullptr) {
    const List days = tl.days();
    return restRecord(dayList(days), ctx);
}

// The rest rows in time order (the report lists them latest first).
std::vector<Record> rowsInOrder(const Record& report) {
    // The rows are copied out of the report, so a caller may pass a temporary, as in
    // rowsInOrder(run(tl)), and still use them afterwards. Index 0 is then the earliest rest.
    std::vector<Record> rows;
    for (const Value& v : report.at("rests").asList()) rows.push_back(v.asRecord());
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// Returns a copy; tests bind it to a const reference, which keeps that copy alive to the end of
// their scope. A missing start records a failure without stopping the test and gives back an empty
// record, so the checks that follow run against a row without fields.
Record rowStarting(const std::vector<Record>& rows, const std::string& start) {
    for (const Record& r : rows)
        if (str(r.at("start")) == start) return r;
    ADD_FAILURE() << "no rest row starting at " << start;
    return Record{};
}

// Keeps the report's own order and gives an empty vector when the rule was not broken, so tests
// check the size before they read element 0.
std::vector<Record> violationsOf(const Record& report, const std::string& rule) {
    std::vector<Record> out;
    for (const Value& v : report.at("violations").asList())
        if (str(v.asRecord().at("rule")) == rule) out.push_back(v.asRecord());
    return out;
}

// The size test has to come first: with a longer suffix the unsigned subtraction would wrap round
// to a huge position.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One day of 24 hours ending with a rest of restHours:minutes.
std::string dayEndingWithRest(const std::string& rest) {
    // The work part fills the day up to 1440 minutes. 525 is the fixed part, 240 + 45 + 240. For
    // "9:30" the rest is 570 minutes and the work 1440 - 570 - 525 = 345. A rest longer than 15:15
    // would make the work negative.
    const int64_t r = std::stoll(rest.substr(0, rest.find(':'))) * 60 + std::stoll(rest.substr(rest.find(':') + 1));
    return "drive 4:00, rest 0:45, drive 4:00, work " + hmf(24 * 60 - r - 525) + ", rest " + rest;
}

// One week of 168 hours from Monday 00:00: 8 hours of activity, the weekly
// rest, then days of 24 hours (activity and a 16-hour rest) up to the next
// Monday.
std::string weekWithWeeklyRest(int weeklyHours) {
    // The parts must add up to exactly 168 hours, because weeks() puts such strings one after
    // another. With 30 hours 130 are left: five full days take 120, and the last 10 become 8 of
    // activity and a 2-hour rest. With 45 hours 115 are left: four full days take 96, and the last
    // 19 end with an 11-hour rest.
    std::string s = "drive 4:00, work 4:00, rest " + std::to_string(weeklyHours) + ":00";
    int left = 168 - 8 - weeklyHours;
    for (; left >= 24; left -= 24) s += ", drive 4:00, work 4:00, rest 16:00";
    // Fewer than 8 hours cannot hold the usual activity, so the branch below fills them with work
    // alone; exactly 8 leave no room for a closing rest.
    if (left >= 8) {
        s += ", drive 4:00, work 4:00";
        if (left > 8) s += ", rest " + std::to_string(left - 8) + ":00";
    } else if (left > 0) {
        s += ", work " + std::to_string(left) + ":00";
    }
    return s;
}

// Only the first week names its day and time; each later one continues where the one before it
// ended. As a week lasts exactly 168 hours, the weekly rest of week i starts on its Monday at
// 08:00, which the tests below look up as "w<i> Mon 08:00". The list must hold at least one entry.
TimelineBuilder weeks(const std::vector<int>& weeklyHours, const std::string& firstMonday = "2024-03-04") {
    TimelineBuilder tl(firstMonday);
    tl.add("Mon 00:00 " + weekWithWeeklyRest(weeklyHours[0]));
    for (size_t i = 1; i < weeklyHours.size(); ++i) tl.add(weekWithWeeklyRest(weeklyHours[i]));
    return tl;
}

Record place(const std::string& time, const char* country) { return Record{{"time", time}, {"country", country}}; }

// ------------------------------------------------------------------ basics

TEST(RestReport, OnlyDrivingGivesTheEmptyReport) {
    // Without a single rest the summary is an empty record, not one full of zeros, and a report
    // over no days at all gives the same. The sample test at the end relies on this when it skips
    // files without days.
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 06:00 drive 4:00, work 2:00");
    const Record r = run(tl);
    EXPECT_EQ(r.at("rests"), Value(List{}));
    EXPECT_EQ(r.at("breaks"), Value(List{}));
    EXPECT_EQ(r.at("violations"), Value(List{}));
    EXPECT_EQ(r.at("summary"), Value(Record{}));
    EXPECT_EQ(restRecord(DayList{}, nullptr).at("summary"), Value(Record{}));
}

// The opening rest touches the start of the data, so its real length is unknown and it gets
// neither a norm nor a time since the previous rest. The second starts after 4:00 + 0:45 + 4:00 +
// 3:15 = 12:00, hence since_prev 720 and a start at 23:00. The 45-minute rest gets no row, and the
// closing drive keeps the last rest from counting as still running.
TEST(RestReport, FirstRestAndRowLayout) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, rest 0:45, drive 4:00, work 3:15, rest 11:00, drive 1:00");
    const auto rows = rowsInOrder(run(tl));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("kind"), Value("Почивка в началото на данните"));
    EXPECT_EQ(rows[0].at("status"), Value("info"));
    EXPECT_EQ(rows[0].at("note"), Value("Започнала преди изтегления период — пълната продължителност не е известна"));
    EXPECT_TRUE(rows[0].at("since_prev").isNull());
    EXPECT_TRUE(rows[0].at("norm").isNull());
    const Record& d = rows[1];
    EXPECT_EQ(d.at("kind"), Value("Дневна почивка — нормална"));
    EXPECT_EQ(d.at("status"), Value("ok"));
    EXPECT_EQ(d.at("norm"), Value(660));
    EXPECT_EQ(d.at("diff"), Value(0));
    EXPECT_EQ(d.at("since_prev"), Value(720));
    EXPECT_EQ(d.at("minutes"), Value(660));
    EXPECT_EQ(d.at("nodata"), Value(0));
    EXPECT_EQ(d.at("note"), Value(""));
    EXPECT_EQ(d.at("crew"), Value(false));
    EXPECT_EQ(d.at("start"), Value(tl.iso("Mon 23:00")));
    EXPECT_EQ(d.at("end"), Value(tl.iso("Tue 10:00")));
}

// ------------------------------------------------------------ daily rests

TEST(RestReport, ReducedDailyRestsAreCountedUpToThree) {
    // The opening 48-hour rest counts as the weekly one, so the count of reduced daily rests
    // starts after it. The first three are measured against 9 hours (10:00 gives 600 - 540 = 60).
    // The fourth has used up the allowance and is measured against 11 hours: 540 - 660 = -120.
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 48:00");  // a weekly rest before the data
    for (const char* rest : {"10:00", "9:30", "9:00", "9:00"}) tl.add(dayEndingWithRest(rest));
    tl.add("drive 1:00");
    const Record report = run(tl);
    const auto rows = rowsInOrder(report);
    ASSERT_EQ(rows.size(), 5u);
    struct Want {
        const char* kind;
        const char* status;
        int64_t norm, diff;
    } want[] = {
        {"Дневна почивка — намалена (1-ва от макс. 3)", "warn", 540, 60},
        {"Дневна почивка — намалена (2-ва от макс. 3)", "warn", 540, 30},
        {"Дневна почивка — намалена (3-ва от макс. 3)", "warn", 540, 0},
        {"Дневна почивка — намалена (над позволените 3)", "bad", 660, -120},
    };
    // Row 0 is the opening 48-hour rest, so the four daily rests are found one place further on.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i + 1].at("kind"), Value(want[i].kind)) << i;
        EXPECT_EQ(rows[i + 1].at("status"), Value(want[i].status)) << i;
        EXPECT_EQ(rows[i + 1].at("norm"), Value(want[i].norm)) << i;
        EXPECT_EQ(rows[i + 1].at("diff"), Value(want[i].diff)) << i;
    }
    const auto v = violationsOf(report, "daily_rest_regular");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("norm"), Value(660));
    EXPECT_EQ(v[0].at("actual"), Value(540));
    EXPECT_EQ(v[0].at("over"), Value(120));
    EXPECT_EQ(v[0].at("text"),
              Value("Дневна почивка 9:00 — вече са използвани 3 намалени между две седмични почивки (мин. 11 ч)"));
    // The row carries the classification of its violation.
    EXPECT_EQ(rows[4].at("rule"), Value("daily_rest_regular"));
    EXPECT_EQ(rows[4].at("eu"), Value("SI"));
    EXPECT_EQ(rows[4].at("fine_bgn"), Value(300));
    const Record& s = report.at("summary").asRecord();
    EXPECT_EQ(s.at("daily"), Value(4));
    EXPECT_EQ(s.at("weekly"), Value(1));
    EXPECT_EQ(s.at("warn"), Value(3));
    EXPECT_EQ(s.at("bad"), Value(1));
}

// The fourth rest reaches the end of the data. Its row is only "info", since the rest is still
// running, but its kind still says the allowance is exceeded and the violation is still reported.
// Row status and violations therefore have to be checked separately.
TEST(RestReport, OngoingRestAfterThreeReductionsStillEmits) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 48:00");
    for (const char* rest : {"9:00", "9:00", "9:00", "9:30"}) tl.add(dayEndingWithRest(rest));
    const Record report = run(tl);
    const auto rows = rowsInOrder(report);
    const Record& last = rows.back();
    EXPECT_EQ(last.at("status"), Value("info"));
    EXPECT_EQ(last.at("kind"), Value("Дневна почивка — намалена (над позволените 3)"));
    EXPECT_TRUE(endsWith(str(last.at("note")), "Продължава към момента на изтегляне"));
    EXPECT_EQ(violationsOf(report, "daily_rest_regular").size(), 1u);
    // An ongoing reduced rest that would be "warn" is "info" too.
    TimelineBuilder tl2("2024-03-04");
    tl2.add("Mon 00:00 rest 48:00");
    tl2.add(dayEndingWithRest("9:30"));
    const auto rows2 = rowsInOrder(run(tl2));
    EXPECT_EQ(rows2.back().at("status"), Value("info"));
    EXPECT_EQ(rows2.back().at("note"), Value("Продължава към момента на изтегляне"));
}

// The previous rest ends at 11:00, so the 24 hours run until Tue 11:00. The second part starts at
// Tue 02:00, after 4 + 3 + 4 + 4 hours, and its 9 hours end exactly with that window. The first
// part does not restart the clock: since_prev of the second is still 15 hours, 900 minutes.
TEST(RestReport, SplitRest) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, rest 3:00, drive 4:00, work 4:00, rest 9:00, drive 1:00");
    const Record report = run(tl);
    const auto rows = rowsInOrder(report);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("kind"), Value("Разделена почивка — част 1 (мин. 3 ч)"));
    EXPECT_EQ(rows[1].at("status"), Value("info"));
    EXPECT_EQ(rows[1].at("norm"), Value(180));
    EXPECT_TRUE(rows[1].at("diff").isNull());
    EXPECT_EQ(rows[2].at("kind"), Value("Разделена дневна почивка (3 ч + 9 ч)"));
    EXPECT_EQ(rows[2].at("status"), Value("ok"));
    EXPECT_EQ(rows[2].at("since_prev"), Value(900));  // from the rest before the first part
    EXPECT_TRUE(report.at("violations").asList().empty());
}

TEST(RestReport, SplitSecondPartTooShort) {
    TimelineBuilder tl("2024-03-04");
    // 3 h, then 8 h starting 17 hours after the previous rest: only 7 h in the window.
    tl.add("Mon 00:00 rest 11:00, drive 4:00, rest 3:00, drive 4:00, work 6:00, rest 8:00, drive 1:00, rest 10:00");
    const Record report = run(tl);
    const auto rows = rowsInOrder(report);
    const Record& second = rowStarting(rows, tl.iso("Tue 04:00"));
    EXPECT_EQ(second.at("kind"), Value("Разделена дневна почивка — втора част"));
    EXPECT_EQ(second.at("status"), Value("bad"));
    const auto v = violationsOf(report, "daily_rest_split");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("text"), Value("Разделена дневна почивка — втора част: 7:00 (мин. 9:00)"));
    // Only the time inside the window counts: from Tue 04:00 to Tue 11:00 is 420 minutes, although
    // the rest itself lasts 480.
    EXPECT_EQ(v[0].at("actual"), Value(420));
}

// The 4-hour rest from 15:00 is long enough for the first part of a split rest, but no long rest
// follows to complete it. It then leaves no row at all and is not counted in the summary.
TEST(RestReport, ShortRestWithoutLaterLongRestIsDropped) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, rest 4:00, drive 2:00");
    const Record report = run(tl);
    ASSERT_EQ(report.at("rests").asList().size(), 1u);
    EXPECT_EQ(report.at("rests").asList()[0].asRecord().at("kind"), Value("Почивка в началото на данните"));
    EXPECT_EQ(report.at("summary").asRecord().at("daily"), Value(1));  // the first rest alone
}

// The activity and short rests after Mon 11:00 add up to 20 hours, so the rest starts at Tue 07:00
// and just 4 of its 11 hours fall before the window closes at Tue 11:00. The shortfall is counted
// from the 9-hour minimum: 540 - 240 = 300. The violation still spans the whole rest, up to Tue
// 18:00.
TEST(RestReport, TwentyFourHourWindow) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, rest 0:45, drive 4:00, rest 0:45, drive 4:00, work 6:30, rest 11:00, "
           "drive 1:00");
    const Record report = run(tl);
    const Record& r = rowStarting(rowsInOrder(report), tl.iso("Tue 07:00"));
    EXPECT_EQ(r.at("kind"), Value("Недостатъчна дневна почивка"));
    EXPECT_EQ(r.at("status"), Value("bad"));
    EXPECT_EQ(r.at("norm"), Value(540));
    EXPECT_EQ(r.at("note"),
              Value("Почивката е 11:00, но в 24-часовия прозорец след предишната почивка попадат само 4:00"));
    const auto v = violationsOf(report, "daily_rest_reduced");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("actual"), Value(240));
    EXPECT_EQ(v[0].at("over"), Value(300));
    EXPECT_EQ(v[0].at("text"), Value("Недостатъчна дневна почивка: 4:00 (мин. 9:00)"));
    EXPECT_EQ(v[0].at("time"), Value(tl.iso("Tue 07:00")));
    EXPECT_EQ(v[0].at("end"), Value(tl.iso("Tue 18:00")));
    EXPECT_EQ(r.at("eu"), Value("VSI"));
}

// Team driving makes the window 30 hours, here from Mon 11:00 to Tue 17:00. In the first case the
// 8-hour rest starts at Tue 10:00, so 7 hours count: 420, which is 120 short of 540. In the second
// it lies fully inside and is short only by its own length: 480, so 60. The two cases keep a
// window cut and a plain short rest apart.
TEST(RestReport, CrewRestInThirtyHourWindow) {
    struct Case {
        const char* name;
        const char* day;
        const char* restStart;
        int64_t actual, over;
        // A null value expects the violation to carry no eu class, as for the shortfall of 60
        // minutes.
        Value eu;
    } cases[] = {
        {"starts 23 hours after", "drive 4:00 team, rest 0:45, drive 4:00 team, rest 0:45, drive 4:00 team, rest 0:45, work 8:45",
         "Tue 10:00", 420, 120, "SI"},
        {"starts 10 hours after", "drive 4:00 team, rest 0:45, drive 4:00 team, work 1:15", "Mon 21:00", 480, 60, Value()},
    };
    for (const Case& c : cases) {
        TimelineBuilder tl("2024-03-04");
        tl.add(std::string("Mon 00:00 rest 11:00, ") + c.day + ", rest 8:00, drive 1:00");
        const Record report = run(tl);
        const Record& r = rowStarting(rowsInOrder(report), tl.iso(c.restStart));
        EXPECT_EQ(r.at("kind"), Value("Дневна почивка при екипаж (9 ч за 30 ч)")) << c.name;
        EXPECT_EQ(r.at("status"), Value("bad")) << c.name;
        EXPECT_EQ(r.at("crew"), Value(true)) << c.name;
        const auto v = violationsOf(report, "daily_rest_crew");
        ASSERT_EQ(v.size(), 1u) << c.name;
        EXPECT_EQ(v[0].at("actual"), Value(c.actual)) << c.name;
        EXPECT_EQ(v[0].at("over"), Value(c.over)) << c.name;
        EXPECT_EQ(v[0].at("eu"), c.eu) << c.name;
        EXPECT_EQ(report.at("summary").asRecord().at("crew"), Value(1)) << c.name;
    }
}

// A rest of 7 h up to 9 h is the first part of a split daily rest when 9 h of
// the next long rest lie inside the 24 h after the previous daily rest.
TEST(RestReport, SplitRestWithAFirstPartOfSevenToNineHours) {
    // The second and third cases sit on either side of the limit. With 7 h + 9 h the second rest
    // runs from Tue 02:00 to 11:00, exactly the end of the window. One more minute of driving
    // leaves 8:59 inside, so the pair is no longer a split rest: the 7 hours are judged alone and
    // are too short, and the 9 hours become an ordinary reduced rest.
    struct Case {
        const char* name;
        const char* day;  // after "Mon 00:00 rest 11:00" (the previous rest ends at 11:00)
        const char* kinds;
        const char* rule;  // the one violation, or ""
    } cases[] = {
        {"8 h + 10 h inside the 24 h", "drive 4:00, rest 8:00, drive 2:00, rest 10:00, drive 1:00",
         "Почивка в началото на данните|Разделена почивка — част 1 (мин. 3 ч)|Разделена дневна почивка (3 ч + 9 ч)", ""},
        {"7 h + 9 h, the 9 h ending with the 24 h", "drive 4:00, rest 7:00, drive 4:00, rest 9:00, drive 1:00",
         "Почивка в началото на данните|Разделена почивка — част 1 (мин. 3 ч)|Разделена дневна почивка (3 ч + 9 ч)", ""},
        {"7 h + 9 h, one minute of the 9 h after the 24 h", "drive 4:00, rest 7:00, drive 4:01, rest 9:00, drive 1:00",
         "Почивка в началото на данните|Недостатъчна дневна почивка|Дневна почивка — намалена (1-ва от макс. 3)",
         "daily_rest_reduced"},
        {"8 h and no long rest after it", "drive 4:00, rest 8:00, drive 2:00, rest 1:00, drive 1:00",
         "Почивка в началото на данните|Недостатъчна дневна почивка", "daily_rest_reduced"},
        {"8 h reaching the end of the data", "drive 4:00, rest 8:00",
         "Почивка в началото на данните|Дневна почивка (тече)", ""},
        {"8 h of a crew: judged as a crew rest",
         "drive 4:00 team, rest 8:00, drive 2:00 team, rest 10:00, drive 1:00",
         "Почивка в началото на данните|Дневна почивка при екипаж (9 ч за 30 ч)|Дневна почивка при екипаж (9 ч за 30 ч)",
         "daily_rest_crew"},
    };
    for (const Case& c : cases) {
        TimelineBuilder tl("2024-03-04");
        tl.add(std::string("Mon 00:00 rest 11:00, ") + c.day);
        const Record report = run(tl);
        std::string kinds;
        // Joining the kinds in time order checks the number of rows, their order and their text
        // with one comparison.
        for (const Record& r : rowsInOrder(report)) kinds += (kinds.empty() ? "" : "|") + str(r.at("kind"));
        EXPECT_EQ(kinds, c.kinds) << c.name;
        // The rule names are joined without a separator, so a second violation, even of the same
        // rule, makes the text differ from the single name expected.
        std::string rules;
        for (const Value& v : report.at("violations").asList()) rules += str(get(v, "rule"));
        EXPECT_EQ(rules, c.rule) << c.name;
    }
}

// ----------------------------------------------------------- weekly rests

TEST(RestReport, ReducedWeeklyRestNeedsCompensation) {
    // The rest is 45 - 30 = 15 hours short. It falls in the week of 2024-03-04, and the third week
    // after that one ends with Sunday 03-31. The comp record holds the first instant after it,
    // 04-01 at 00:00 UTC, while the note shows the last day still allowed, so the two dates differ
    // by one day.
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, work 4:00, rest 30:00, drive 1:00");
    const Record report = run(tl);
    const Record& r = rowStarting(rowsInOrder(report), tl.iso("Mon 19:00"));
    EXPECT_EQ(r.at("kind"), Value("Седмична почивка — намалена"));
    EXPECT_EQ(r.at("status"), Value("warn"));
    EXPECT_EQ(r.at("norm"), Value(2700));
    EXPECT_EQ(r.at("kind_weekly"), Value(true));
    EXPECT_EQ(r.at("note"), Value("Под 45 ч с 15:00 — изисква компенсация; Компенсация 15:00 — срок до 2024-03-31"));
    EXPECT_EQ(r.at("comp"), Value(Record{{"state", "pending"}, {"deadline", "2024-04-01T00:00:00Z"}}));
}

// Each of the six days adds up to 24 hours, so they run from Wed 05:00 to Tue 05:00 of the next
// week, the moment the 6 x 24 hours are used up. Another 6 hours of activity put the weekly rest
// at 150 hours, or 9000 minutes, which is 360 over the limit of 8640. The violation runs from the
// limit to the start of that rest, not over the rest itself.
TEST(RestReport, WeeklyRestAfterMoreThanSixDays) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 drive 4:00, work 4:00, rest 45:00");  // a weekly rest ending Wed 05:00
    for (int i = 0; i < 6; ++i) tl.add("drive 4:00, rest 0:45, drive 4:00, work 4:15, rest 11:00");
    tl.add("drive 4:00, work 2:00, rest 45:00, drive 1:00");  // starts 150 hours after
    const Record report = run(tl);
    const auto rows = rowsInOrder(report);
    const Record& w = rows.back();
    EXPECT_EQ(w.at("status"), Value("bad"));
    EXPECT_EQ(w.at("since_weekly"), Value(9000));
    EXPECT_EQ(w.at("note"), Value("Започната след 6×24 ч от предишната седмична (150:00 ч)"));
    const auto v = violationsOf(report, "six_days");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("time"), Value(tl.iso("w1 Tue 05:00")));
    EXPECT_EQ(v[0].at("end"), w.at("start"));
    EXPECT_EQ(v[0].at("actual"), Value(9000));
    EXPECT_EQ(v[0].at("over"), Value(360));
    EXPECT_EQ(v[0].at("eu"), Value("SI"));
    EXPECT_EQ(v[0].at("text"), Value("Седмичната почивка започва 6:00 ч след изтичане на 6×24 ч от предишната"));
}

// With no second weekly rest, the end of the data closes the period. Seven full days and one hour
// of driving make 169 hours, so the violation still starts at the limit, Tue 05:00, but ends at
// Wed 06:00.
TEST(RestReport, SixDaysWithoutWeeklyRestAtTheEndOfTheData) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 drive 4:00, work 4:00, rest 45:00");
    for (int i = 0; i < 7; ++i) tl.add("drive 4:00, rest 0:45, drive 4:00, work 4:15, rest 11:00");
    tl.add("drive 1:00");
    const Record report = run(tl);
    const auto v = violationsOf(report, "six_days");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("time"), Value(tl.iso("w1 Tue 05:00")));
    EXPECT_EQ(v[0].at("end"), Value(tl.iso("w1 Wed 06:00")));
    EXPECT_EQ(v[0].at("actual"), Value(169 * 60));
    EXPECT_EQ(v[0].at("text"), Value("Към момента на изтегляне са минали 169:00 ч без седмична почивка (макс. 6×24 ч)"));
}

// Each weekly rest that begins after 6 x 24 hours gives one six_days case, ended or still running at the
// download; without any weekly rest the end of the data is measured instead.
TEST(RestReport, SixDaysIsReportedOnceWhetherTheWeeklyRestHasEndedOrNot) {
    struct Case {
        const char* name;
        int days;           // full days between the two weekly rests
        const char* tail;   // what follows the last full day
        size_t cases;
        // Minutes from the end of the first weekly rest to the start of the next, or to the end of
        // the data if there is none; unused when no violation is expected.
        int64_t actual;
    };
    const Case cases[] = {
        {"late weekly rest, ended", 6, "drive 4:00, work 2:00, rest 45:00, drive 1:00", 1, 9000},
        {"late weekly rest, running at the download", 6, "drive 4:00, work 2:00, rest 45:00", 1, 9000},
        {"weekly rest on time, running at the download", 5, "drive 4:00, work 2:00, rest 45:00", 0, 0},
        {"no weekly rest until the download", 7, "drive 1:00", 1, 169 * 60},
    };
    for (const Case& c : cases) {
        TimelineBuilder tl("2024-03-04");
        tl.add("Mon 00:00 drive 4:00, work 4:00, rest 45:00");
        for (int i = 0; i < c.days; ++i) tl.add("drive 4:00, rest 0:45, drive 4:00, work 4:15, rest 11:00");
        tl.add(c.tail);
        const Record report = run(tl);
        const auto v = violationsOf(report, "six_days");
        ASSERT_EQ(v.size(), c.cases) << c.name;
        // With no violation there is no element 0 to read, so this case checks the row instead and
        // moves on. Five days and 6 hours make 126 hours, below the limit of 144.
        if (c.cases == 0) {
            EXPECT_NE(rowsInOrder(report).back().at("status"), Value("bad")) << c.name;
            continue;
        }
        EXPECT_EQ(v[0].at("time"), Value(tl.iso("w1 Tue 05:00"))) << c.name;
        EXPECT_EQ(v[0].at("actual"), Value(c.actual)) << c.name;
        // 8640 is 6 x 24 hours in minutes, so 9000 gives 360 over and 169 hours give 1500.
        EXPECT_EQ(v[0].at("over"), Value(c.actual - 8640)) << c.name;
    }
}

// ------------------------------------------- consecutive reduced weekly rests

TEST(ConsecutiveReduced, AetrCountryForbidsIt) {
    // One recorded place in "TR", while the driver is on the way, is enough to bring the pair
    // under AETR. The first 30-hour rest starts at Mon 19:00 and the second at Wed 09:00; the
    // verdict falls on the second. This violation has a severity but neither eu class nor fine,
    // and no "regime" key at all, while its row still carries the rule.
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, work 4:00, rest 30:00, drive 4:00, work 4:00, rest 30:00, drive 1:00");
    const Ctx ctx = BuildCtx(Value(), List{place(tl.iso("Mon 12:00"), "TR")}, Value());
    const Record report = run(tl, &ctx);
    const Record& y = rowStarting(rowsInOrder(report), tl.iso("Wed 09:00"));
    EXPECT_EQ(y.at("status"), Value("bad"));
    EXPECT_NE(str(y.at("note")).find("Втора поредна намалена седмична почивка при пътуване по AETR (TR) — не се допуска"),
              std::string::npos);
    const auto v = violationsOf(report, "two_reduced_weekly");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("severity"), Value("bad"));
    EXPECT_EQ(v[0].at("text"), Value("Две поредни намалени седмични почивки при превоз по AETR (TR) — AETR изисква "
                                     "поне една нормална седмична почивка на всеки две седмици"));
    EXPECT_EQ(v[0].at("actual"), Value(1800));
    EXPECT_EQ(v[0].at("over"), Value(900));
    EXPECT_TRUE(v[0].at("eu").isNull());
    EXPECT_TRUE(v[0].at("fine_bgn").isNull());
    EXPECT_FALSE(v[0].has("regime"));
    EXPECT_EQ(y.at("rule"), Value("two_reduced_weekly"));
}

TEST(ConsecutiveReduced, EuRegimeVerdicts) {
    // Added to the allowed verdict when no four-week window fits inside the data, which makes
    // clear that this condition was not checked.
    const std::string kSuffix = " (4-седмичното условие не може да се провери — недостатъчно данни)";
    const std::string kAllowedNote =
        "Втора поредна намалена седмична почивка — допустимо само при международен превоз на товари, извън BG, с "
        "компенсация преди следващата нормална седмична почивка (чл. 8, пар. 6)";
    const std::string kAllowedText =
        "Две поредни намалени седмични почивки — допустимо само при международен превоз на товари извън държавата на "
        "установяване, с компенсация преди следващата нормална седмична почивка";
    // The cases go through the verdicts one condition at a time. Four weeks of data from
    // 2024-03-04 hold exactly one window: {45, 45, 30, 30} passes it with two regular rests, {45,
    // 30, 30, 30} fails it with one. Three weeks hold no window, so the pair stays a warning with
    // the suffix.
    struct Case {
        const char* name;
        std::vector<int> weekly;  // weekly rest hours, one per week from 2024-03-04
        bool bgAtY;               // "BG" recorded shortly before the second rest
        bool partial;
        const char* status;       // of the second rest's row
        const char* severity;
        // Text of the row's note up to the compensation part, and the full text of the violation.
        std::string noteEnd, text;
    } cases[] = {
        {"one window checked, four rests, two regular", {45, 45, 30, 30}, false, false, "warn", "warn",
         kAllowedNote, kAllowedText},
        {"no window inside the data", {45, 30, 30}, false, false, "warn", "warn", kAllowedNote + kSuffix,
         kAllowedText + kSuffix},
        {"rest taken in the home country", {45, 45, 30, 30}, true, false, "bad", "bad",
         "Втора поредна намалена седмична почивка — почивка, ползвана в BG (държавата на установяване)",
         "Две поредни намалени седмични почивки без условията на чл. 8, пар. 6: почивка, ползвана в BG (държавата на "
         "установяване)"},
        {"home country, one driver of a vehicle unit", {45, 45, 30, 30}, true, true, "warn", "warn",
         "Втора поредна намалена седмична почивка — проверете условията на чл. 8, пар. 6 по картата на водача",
         "Две поредни намалени седмични почивки — условията на чл. 8, пар. 6 (4 седмици, извън държавата на "
         "установяване) се проверяват по картата на водача"},
        {"four-week window with one regular rest", {45, 30, 30, 30}, false, false, "bad", "bad",
         "Втора поредна намалена седмична почивка — в 4-те седмици от 2024-03-04 има 4 седмични почивки, от тях 1 "
         "нормални (изискват се ≥4, от тях ≥2 нормални)",
         "Две поредни намалени седмични почивки без условията на чл. 8, пар. 6: в 4-те седмици от 2024-03-04 има 4 "
         "седмични почивки, от тях 1 нормални (изискват се ≥4, от тях ≥2 нормални)"},
    };
    for (const Case& c : cases) {
        TimelineBuilder tl = weeks(c.weekly);
        // The second rest of the pair is the weekly rest of the last week, which starts 8 hours
        // into its Monday.
        const std::string yStart = tl.iso(kvtest::join("w", std::to_string(c.weekly.size() - 1), " Mon 08:00"));
        List places;
        // The place is recorded two hours before the rest begins, during the activity that leads
        // up to it. In the other cases the list stays empty and no country is known.
        if (c.bgAtY)
            places.push_back(place(tl.iso(kvtest::join("w", std::to_string(c.weekly.size() - 1), " Mon 06:00")), "BG"));
        Ctx ctx = BuildCtx(Value(), places, Value());
        // Set after BuildCtx, as the flag is not among its inputs here. It turns the home-country
        // verdict from "bad" into "warn", because data from one driver of a vehicle unit cannot
        // settle the conditions.
        ctx.partial = c.partial;
        const Record report = run(tl, &ctx);
        const Record& y = rowStarting(rowsInOrder(report), yStart);
        EXPECT_EQ(y.at("status"), Value(c.status)) << c.name;
        // The compensation note comes after this one.
        EXPECT_NE(str(y.at("note")).find(c.noteEnd + "; Компенсация"), std::string::npos) << c.name << "\n" << str(y.at("note"));
        std::vector<Record> pair;
        // With {45, 30, 30, 30} weeks 1 and 2 form a reduced pair as well as weeks 2 and 3, so
        // only the violation that starts at the last rest is compared.
        for (const Record& v : violationsOf(report, "two_reduced_weekly"))
            if (str(v.at("time")) == yStart) pair.push_back(v);
        ASSERT_EQ(pair.size(), 1u) << c.name;
        EXPECT_EQ(pair[0].at("severity"), Value(c.severity)) << c.name;
        EXPECT_EQ(pair[0].at("text"), Value(c.text)) << c.name;
        EXPECT_EQ(pair[0].at("norm"), Value(2700)) << c.name;
        EXPECT_EQ(pair[0].at("over"), Value(900)) << c.name;
    }
}

// The second 30-hour rest reaches the end of the data and may still grow into a regular one. It
// therefore gives no verdict on the pair, and its row has no "comp" key and stays "info".
TEST(ConsecutiveReduced, OngoingSecondRestIsNotJudged) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, work 4:00, rest 30:00, drive 4:00, work 4:00, rest 30:00");
    const Record report = run(tl);
    EXPECT_TRUE(violationsOf(report, "two_reduced_weekly").empty());
    const Record& y = rowStarting(rowsInOrder(report), tl.iso("Wed 09:00"));
    EXPECT_FALSE(y.has("comp"));
    EXPECT_EQ(y.at("status"), Value("info"));
}

// ------------------------------------------------------------ compensation

TEST(Compensation, FirstRestWithEnoughSurplus) {
    // The first rest lacks 15 hours. The 20-hour rest from Fri 02:30 back to Thu 06:30 does not
    // make up for it; the 61-hour rest from Fri 10:30, 16 hours above 45, does. Being compensated
    // does not clear the row: it keeps "warn", since the rest was still a reduced one.
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 drive 4:00, work 4:00, rest 30:00, drive 4:00, work 4:00, rest 24:30, drive 4:00, work 4:00, "
           "rest 20:00, drive 4:00, work 4:00, rest 61:00, drive 1:00");
    const Record report = run(tl);
    const auto rows = rowsInOrder(report);
    const Record& p = rowStarting(rows, tl.iso("Mon 08:00"));
    EXPECT_EQ(p.at("comp"), Value(Record{{"state", "ok"}, {"time", tl.iso("Fri 10:30")}}));
    EXPECT_TRUE(endsWith(str(p.at("note")), "Компенсирана (15:00) с почивката от 2024-03-08 10:30 UTC"));
    EXPECT_EQ(p.at("status"), Value("warn"));
    // The 24:30 rest is itself reduced; the 61-hour rest is taken already.
    const Record& q = rowStarting(rows, tl.iso("Tue 22:00"));
    EXPECT_EQ(str(get(q.at("comp"), "state")), "pending");
}

// Both 30-hour rests lack 15 hours and both 61-hour rests could cover that. They are matched in
// time order: the Monday rest takes the one from Thu 12:00, which leaves the one from Sun 09:00
// for the Tuesday rest.
TEST(Compensation, OneRestCompensatesOnlyOnce) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 drive 4:00, work 4:00, rest 30:00, drive 4:00, work 4:00, rest 30:00, drive 4:00, work 4:00, "
           "rest 61:00, drive 4:00, work 4:00, rest 61:00, drive 1:00");
    const auto rows = rowsInOrder(run(tl));
    EXPECT_EQ(str(get(rowStarting(rows, tl.iso("Mon 08:00")).at("comp"), "time")), tl.iso("Thu 12:00"));
    EXPECT_EQ(str(get(rowStarting(rows, tl.iso("Tue 22:00")).at("comp"), "time")), tl.iso("Sun 09:00"));
}

TEST(Compensation, MissingAfterTheDeadlinePendingBefore) {
    // The three 45-hour rests have nothing to spare, and the fifth week takes the data past the
    // first deadline, 04-01. The last rest starts in the week of 04-01, so its own deadline is
    // 04-29, after the data ends on 04-08. The same shortfall is thus "missing" for the first rest
    // and "pending" for the last.
    TimelineBuilder tl = weeks({30, 45, 45, 45, 30});
    const Record report = run(tl);
    const auto rows = rowsInOrder(report);
    const Record& missing = rowStarting(rows, tl.iso("Mon 08:00"));
    EXPECT_EQ(missing.at("comp"), Value(Record{{"state", "missing"}, {"deadline", "2024-04-01T00:00:00Z"}}));
    EXPECT_EQ(missing.at("status"), Value("bad"));
    EXPECT_TRUE(endsWith(str(missing.at("note")), "; Не е компенсирана в срок"));
    // Its violation falls at the deadline, not at the rest: the row shows no classification of its own.
    EXPECT_FALSE(missing.has("rule"));
    EXPECT_FALSE(missing.has("eu_label"));
    const auto v = violationsOf(report, "weekly_comp");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("time"), Value("2024-04-01T00:00:00Z"));
    EXPECT_TRUE(v[0].at("end").isNull());
    EXPECT_EQ(v[0].at("text"), Value("Намалената седмична почивка от 2024-03-04 (липсват 15:00) не е компенсирана до "
                                     "края на третата следваща седмица"));
    EXPECT_EQ(v[0].at("norm"), Value(900));
    EXPECT_EQ(v[0].at("actual"), Value(0));
    EXPECT_EQ(v[0].at("over"), Value(900));
    EXPECT_TRUE(v[0].at("eu_label").isNull());
    const Record& pending = rowStarting(rows, tl.iso("w4 Mon 08:00"));
    EXPECT_EQ(pending.at("comp"), Value(Record{{"state", "pending"}, {"deadline", "2024-04-29T00:00:00Z"}}));
    EXPECT_TRUE(endsWith(str(pending.at("note")), "Компенсация 15:00 — срок до 2024-04-28"));
    EXPECT_EQ(pending.at("status"), Value("warn"));
}

// ------------------------------------------------------- continuous driving

struct DriveCase {
    const char* name;
    const char* day;  // after a first rest Mon 00:00-11:00
    // An empty list means that no stretch went over the limit.
    std::vector<int64_t> drives;  // driving minutes of each break record, in time order
};

// Holds no state; it exists to run one test body over the list of DriveCase values.
class ContinuousDriving : public ::testing::TestWithParam<DriveCase> {};

TEST_P(ContinuousDriving, BreakRecords) {
    const DriveCase& c = GetParam();
    TimelineBuilder tl("2024-03-04");
    // The 11-hour rests on both sides keep the stretches of the case apart from other driving, and
    // the last 10 minutes keep the closing rest from reaching the end of the data.
    tl.add(std::string("Mon 00:00 rest 11:00, ") + c.day + ", rest 11:00, drive 0:10");
    const Record report = run(tl);
    std::vector<int64_t> got;
    const List& breaks = report.at("breaks").asList();
    // The report lists breaks latest first, so going backwards gives time order. Three counts must
    // agree with the list: the break records, the violations and breaks_bad in the summary.
    for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) got.push_back(iget(it->asRecord(), "drive"));
    EXPECT_EQ(got, c.drives);
    EXPECT_EQ(violationsOf(report, "continuous_drive").size(), c.drives.size());
    EXPECT_EQ(report.at("summary").asRecord().at("breaks_bad"), Value(int64_t(c.drives.size())));
}

// The limit is 270 minutes of driving, and exactly 4:30 is still within it. A stretch ends with 45
// minutes of rest, or with a part of 15 followed by one of 30. In "30 then 15 does not" the
// driving adds up to 120 + 120 + 60 = 300; the final 30 minutes then complete the 15 before them,
// so the last 4 hours start a new stretch and are not added.
INSTANTIATE_TEST_SUITE_P(
    Breaks, ContinuousDriving,
    ::testing::Values(
        DriveCase{"exactly 4:30", "drive 4:30, rest 0:45, drive 4:30", {}},
        DriveCase{"short rests do not interrupt", "drive 2:00, rest 0:10, drive 2:00, rest 0:10, drive 0:40", {280}},
        DriveCase{"15 then 30 completes a break", "drive 4:00, rest 0:15, drive 0:20, rest 0:30, drive 4:00", {}},
        DriveCase{"30 then 15 does not", "drive 2:00, rest 0:30, drive 2:00, rest 0:15, drive 1:00, rest 0:30, drive 4:00",
                  {300}},
        DriveCase{"44 minutes is no break", "drive 3:00, rest 0:44, drive 2:00", {300}},
        DriveCase{"work does not interrupt", "drive 3:00, work 1:00, drive 2:00", {300}},
        DriveCase{"availability does not interrupt", "drive 3:00, avail 0:45, drive 2:00", {300}},
        DriveCase{"team availability is a break", "drive 4:00, avail 0:45 team, drive 4:00", {}},
        DriveCase{"team availability counts as a 15-minute part", "drive 4:00, avail 0:15 team, drive 0:20, rest 0:30, drive 4:00", {}},
        DriveCase{"two stretches", "drive 5:00, rest 0:45, drive 4:40", {300, 280}}),
    [](const auto& info) {
        std::string n;
        // GoogleTest does not accept spaces or punctuation in parameter names, so each such
        // character becomes an underscore; the results must still differ from one another. The
        // cast is needed because isalnum is undefined for negative char values.
        for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// Driving reaches 240 minutes at 15:10 and goes on at 15:20, so the 270th minute ends at 15:50,
// which is exceeded_at. The stretch ends at 16:00 with 280 minutes, 10 over. The violation starts
// at the moment of excess and not at the start of the stretch, which appears only in its text.
TEST(ContinuousDriving, RecordAndViolation) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 2:00, rest 0:10, drive 2:00, rest 0:10, drive 0:40, rest 0:45, drive 1:00, "
           "rest 11:00, drive 0:10");
    const Record report = run(tl);
    ASSERT_EQ(report.at("breaks").asList().size(), 1u);
    const Record& b = report.at("breaks").asList()[0].asRecord();
    EXPECT_EQ(b.at("start"), Value(tl.iso("Mon 11:00")));
    EXPECT_EQ(b.at("exceeded_at"), Value(tl.iso("Mon 15:50")));
    EXPECT_EQ(b.at("end"), Value(tl.iso("Mon 16:00")));
    EXPECT_EQ(b.at("drive"), Value(280));
    EXPECT_EQ(b.at("over"), Value(10));
    EXPECT_EQ(b.at("status"), Value("bad"));
    EXPECT_TRUE(b.at("eu").isNull());
    EXPECT_EQ(b.at("eu_label"), Value("Леко"));
    EXPECT_EQ(b.at("fine_bgn"), Value(100));
    const auto v = violationsOf(report, "continuous_drive");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("time"), b.at("exceeded_at"));
    EXPECT_EQ(v[0].at("end"), b.at("end"));
    EXPECT_EQ(v[0].at("text"), Value("Шофиране 4:40 без 45 мин прекъсване (започнато 2024-03-04 11:00)"));
    EXPECT_EQ(v[0].at("norm"), Value(270));
    EXPECT_EQ(v[0].at("actual"), Value(280));
    EXPECT_EQ(v[0].at("over"), Value(10));
}

// Without the ferry the parts add up to 240 + 20 + 30 = 290 minutes. The ferry start at 14:30 lies
// half an hour before the first short rest, and the 20 minutes between the two short rests then
// count as part of the crossing. That leaves 270, exactly the limit, so no record is made.
TEST(ContinuousDriving, DrivingInsideAFerryInterruptionIsNotCounted) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, rest 0:10, drive 0:20, rest 0:10, drive 0:30, rest 11:00, drive 0:10");
    EXPECT_EQ(run(tl).at("breaks").asList().size(), 1u);  // 290 minutes without the crossing
    Ctx ctx;
    ctx.ferryStarts.push_back(tl.at("Mon 14:30"));
    const Record report = run(tl, &ctx);
    EXPECT_TRUE(report.at("breaks").asList().empty());
    EXPECT_EQ(report.at("summary").asRecord().at("ferry"), Value(1));
}

// The ferry starts inside the 3-hour rest, which begins at 19:45. The 40 minutes of work join the
// two rests into one row, but its length is the rest alone: 180 + 480 = 660, just enough for a
// regular daily rest.
TEST(RestReport, FerryRestCountsAsOne) {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 11:00, drive 4:00, rest 0:45, drive 4:00, rest 3:00, work 0:40, rest 8:00, drive 1:00");
    Ctx ctx;
    ctx.ferryStarts.push_back(tl.at("Mon 21:00"));
    const Record report = run(tl, &ctx);
    const Record& r = rowStarting(rowsInOrder(report), tl.iso("Mon 19:45"));
    EXPECT_EQ(r.at("minutes"), Value(660));
    EXPECT_EQ(r.at("kind"), Value("Дневна почивка — нормална"));
    EXPECT_EQ(r.at("note"), Value("Ферибот/влак (чл. 9): прекъсната 1 път(и), общо 40 мин — брои се като една почивка"));
}

TEST(RestReport, MalformedDaysDoNotFail) {
    // Mixes values of the wrong type, times far outside a day, an end before its start, a day
    // without a date and one with a number for its date. Only the shape of the report is checked,
    // not what such segments count for.
    const List days{
        Record{{"date", "2024-03-04"},
               {"segments", List{Value(3), Record{{"slot", "driver"}, {"start", "x"}, {"end", 600.0}, {"type", "rest"}},
                                 Record{{"slot", "driver"}, {"start", 600.0}, {"end", 1e18}, {"type", "drive"}},
                                 Record{{"slot", "driver"}, {"start", -1e18}, {"end", 5.5}, {"type", 7}},
                                 Record{{"slot", "driver"}, {"start", 900}, {"end", 300}, {"type", "rest"}}}}},
        Record{{"segments", "none"}},
        Record{{"date", 5}, {"segments", List{Record{{"slot", "driver"}, {"start", 0}, {"end", 60}, {"type", "work"}}}}},
    };
    const Record report = restRecord(dayList(days), nullptr);
    EXPECT_TRUE(report.at("rests").isList());
    EXPECT_TRUE(report.at("violations").isList());
    EXPECT_TRUE(report.at("summary").isRecord());
}

// ------------------------------------------------------------ sample cards

TEST(RestReportSamples, EveryReferenceDecode) {
    const std::filesystem::path dir = std::filesystem::path(KV_SAMPLES_DIR) / "reference";
    // The reference files are optional: without the directory the test is skipped, not failed.
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no reference decodes in " << dir;
    int cards = 0;
    size_t rows = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Value raw;
        ASSERT_TRUE(parseJSON(text.str(), raw)) << entry.path();
        ASSERT_TRUE(raw.isRecord()) << entry.path();
        // The presence of card_driver_activity decides whether a decode is normalized as a card or
        // as a vehicle unit, and so which files must give days.
        const bool card = bool(pick(raw, "card_driver_activity"));
        if (card) ++cards;
        const List days = orList(Normalize(card ? "card" : "vu", raw.asRecord()).at("days"));
        if (card) {
            EXPECT_FALSE(days.empty()) << entry.path() << ": a card decode with activity gives days";
        }
        const Record report = restRecord(dayList(days), nullptr);
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(report.at("rests").isList()) << name;
        ASSERT_TRUE(report.at("violations").isList()) << name;
        const List& rests = report.at("rests").asList();
        rows += rests.size();
        // With no days the summary is an empty record, so the counts below would not be there to
        // compare.
        if (days.empty()) continue;
        const Record& s = report.at("summary").asRecord();
        int64_t bad = 0;
        // "~" sorts after every digit, so the first row passes the comparison below whatever its
        // date. The start times are compared as text, which agrees with time order because they
        // share one ISO format; the strict comparison also rules out two rows with the same start.
        std::string prev = "~";
        for (const Value& v : rests) {
            const Record& r = v.asRecord();
            // 180 minutes is the shortest rest that gets a row, the 3 hours needed for the first
            // part of a split rest.
            EXPECT_GE(iget(r, "minutes"), 180) << name;
            EXPECT_LT(str(r.at("start")), prev) << name << ": rows are latest first";
            prev = str(r.at("start"));
            if (str(r.at("status")) == "bad") ++bad;
        }
        EXPECT_EQ(iget(s, "bad"), bad) << name;
        // Holds because a stretch is recorded as a break only when it went over the limit, so
        // every record counts as bad.
        EXPECT_EQ(iget(s, "breaks_bad"), int64_t(report.at("breaks").asList().size())) << name;
        for (const Value& v : report.at("violations").asList()) {
            EXPECT_EQ(v.asRecord().size() >= 16u, true) << name;
            EXPECT_FALSE(str(v.asRecord().at("rule")).empty()) << name;
        }
    }
    // Checked after the loop, so any vehicle unit files have been examined by then. The row count
    // below means something only if at least one card was read.
    if (cards == 0) GTEST_SKIP() << "no card decodes among the reference files";
    EXPECT_GT(rows, 0u) << "no card gave a single rest";
}

}  // namespace
