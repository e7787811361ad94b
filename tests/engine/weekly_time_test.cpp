/*
 * Tests the weekly part of the time analysis: how activity is totalled per UTC week, and which
 * statuses, notes and violations come out of the totals. Segments are built as minute offsets from
 * one fixed Monday and passed through a local wrapper, which turns the typed result into the
 * records that the checks read. Expected values are in minutes, while the Bulgarian texts show
 * hours and minutes. Most tests take data that ends on a Monday midnight, so an extra empty week
 * follows the last one with activity.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/instant.h"
#include "common/json.h"
#include "engine/analysis/context.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/weekly_time.h"
#include "engine/core/text.h"
#include "timeline_builder.h"

using namespace kv;
using kv::timerep::WeekAllowances;

namespace {

// The week part as the summary's records show it.
struct WeeksResult {
    std::vector<Record> rows;
    List violations;
    // In minutes, taken over the full weeks only; it stays 0 when there are none.
    int64_t avgWeekWorking = 0;
    int64_t fullWeeks = 0;
};

// Runs the analysis and converts its typed rows and violations to records, so the tests check
// field names and values as the summary has them. The two numbers are passed through unchanged.
WeeksResult weeklyTime(const std::vector<Seg>& segs, Instant dataStart, Instant dataEnd, const Ctx* ctx,
                       const WeekAllowances& allowances) {
    timerep::WeeksResult r = timerep::weeklyTime(segs, dataStart, dataEnd, ctx, allowances);
    // The initialisers follow the field order of the local struct; the rows start empty and are
    // filled by the loop below.
    WeeksResult out{{}, violationList(r.violations), r.avgWeekWorking, r.fullWeeks};
    for (WeekRow& w : r.rows) out.rows.push_back(weekRecord(w));
    return out;
}

// Every offset in these tests counts from this instant. It must be a Monday at 00:00 UTC, or day 7
// would no longer start a new week.
const Instant kMon = *parseTS("2024-03-04");  // a Monday

// Days count from 0 and may pass 6: at(6, 23) is the first Sunday at 23:00, at(7) the second
// Monday. The day is widened to 64 bits before it is multiplied.
Instant at(int day, int hour = 0, int minute = 0) {
    return kMon + kv::minute(int64_t(day) * 1440 + hour * 60 + minute);
}

// Takes a length, not an end, so a segment may run over midnight or over the end of a week.
Seg seg(const char* typ, Instant st, int64_t minutes) { return Seg{st, st + kv::minute(minutes), kv::activityOf(typ), false, false, ""}; }

// Activity of the given minutes spread over the seven days of one week, one
// segment a day: driving from 06:00, work from 15:00.
void spread(std::vector<Seg>& segs, int week, const char* typ, int64_t minutes) {
    // The two start hours keep driving and work apart as long as a day's driving is at most 9
    // hours. The largest weekly driving used here, 3600 minutes, gives at most 515 a day and ends
    // by 14:35.
    const int hour = std::string(typ) == "drive" ? 6 : 15;
    for (int d = 0; d < 7 && minutes > 0; ++d) {
        // Divides what is left by the days left, rounding up, so the shares differ by at most a
        // minute and the last day takes the exact rest. For 3420 minutes that is four days of 489
        // and three of 488.
        const int64_t m = std::min<int64_t>(minutes, (minutes + (6 - d)) / (7 - d));
        segs.push_back(seg(typ, at(week * 7 + d, hour), m));
        minutes -= m;
    }
}

// Keeps the order of emission, and gives an empty list when the rule was not broken.
std::vector<Record> violationsOf(const WeeksResult& r, const std::string& rule) {
    std::vector<Record> out;
    for (const Value& v : r.violations)
        if (str(v.asRecord().at("rule")) == rule) out.push_back(v.asRecord());
    return out;
}

// Full weeks from kMon over n weeks.
WeeksResult full(const std::vector<Seg>& segs, int weeks, const WeekAllowances& a = {}, const Ctx* ctx = nullptr) {
    // The end is the Monday midnight after the last week, so that week counts as full and the
    // result has one row more than the given number of weeks.
    return weeklyTime(segs, at(0), at(weeks * 7), ctx, a);
}

}  // namespace

TEST(WeeklyTime, SegmentsAreCutAtMondayMidnightUTC) {
    // Sunday 23:00 to Monday 01:00 UTC (Monday 01:00 to 03:00 in Sofia).
    const std::vector<Seg> segs{seg("drive", at(6, 23), 120), seg("avail", at(13, 23, 30), 60)};
    // The data ends exactly where the second segment does, half an hour into the third week, which
    // is why there are three rows.
    const WeeksResult r = weeklyTime(segs, at(0), at(14, 0, 30), nullptr, {});
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].at("drive"), Value(60));
    EXPECT_EQ(r.rows[1].at("drive"), Value(60));
    EXPECT_EQ(r.rows[1].at("avail"), Value(30));
    EXPECT_EQ(r.rows[2].at("avail"), Value(30));
    EXPECT_EQ(str(r.rows[1].at("week")), "2024-03-11");
    EXPECT_EQ(str(r.rows[1].at("week_end")), "2024-03-17");
    // The first week has no week before it to pair with, so the sum is null rather than its own 60
    // minutes.
    EXPECT_EQ(r.rows[0].at("two_weeks"), Value());
    EXPECT_EQ(r.rows[1].at("two_weeks"), Value(120));
}

TEST(WeeklyTime, RestAndOtherActivitiesAreNotCounted) {
    const std::vector<Seg> segs{seg("rest", at(0, 1), 600), seg("unknown", at(1, 1), 600), seg("work", at(2), 60)};
    const WeeksResult r = full(segs, 1);
    ASSERT_EQ(r.rows.size(), 2u);  // the walk reaches the Monday of the end of the data
    EXPECT_EQ(r.rows[0].at("drive"), Value(0));
    EXPECT_EQ(r.rows[0].at("work"), Value(60));
    EXPECT_EQ(r.rows[0].at("avail"), Value(0));
    EXPECT_EQ(r.rows[0].at("working"), Value(60));
}

// One week's input in minutes with the expected outcome. An allowance of 0 means none is given,
// and the severity and the `eu` value are compared only when some violation is expected.
struct WeekCase {
    const char* name;
    int64_t drive, work;
    int64_t allowance;
    const char* status;
    const char* note;
    std::vector<std::string> rules;
    const char* severity;  // of the first violation
    Value eu;
};

class WeekVerdict : public ::testing::TestWithParam<WeekCase> {};

TEST_P(WeekVerdict, OneFullWeek) {
    const WeekCase& c = GetParam();
    std::vector<Seg> segs;
    spread(segs, 0, "drive", c.drive);
    spread(segs, 0, "work", c.work);
    WeekAllowances a;
    // Without an allowance the map stays empty, so the case does not depend on how an entry of 0
    // is treated.
    if (c.allowance) a[kMon] = c.allowance;
    const WeeksResult r = full(segs, 1, a);
    const Record& w = r.rows.at(0);
    EXPECT_EQ(w.at("partial"), Value(false));
    EXPECT_EQ(str(w.at("status")), c.status);
    EXPECT_EQ(str(w.at("note")), c.note);
    std::vector<std::string> rules;
    for (const Value& v : r.violations) rules.push_back(str(v.asRecord().at("rule")));
    EXPECT_EQ(rules, c.rules);
    if (!r.violations.empty()) {
        const Record& v = r.violations[0].asRecord();
        EXPECT_EQ(str(v.at("severity")), c.severity);
        EXPECT_EQ(v.at("eu"), c.eu);
        EXPECT_EQ(v.at("time"), Value("2024-03-04T00:00:00Z"));
        // The average has no end; the week checks end at the next Monday.
        EXPECT_EQ(v.at("end"), str(v.at("rule")) == "work_avg_48" ? Value() : Value("2024-03-11T00:00:00Z"));
    }
}

// The cases sit on and just past the limits: 3360 minutes of driving, 2880 and 3600 of working
// time are still allowed. Driving counts as working time, so 56 hours of it alone break the
// 48-hour average. An allowance of 60 softens an excess of 60 to "warn", but has no effect on an
// excess of 90.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeekVerdict,
    ::testing::Values(
        WeekCase{"Drive56", 3360, 0, 0, "warn", "Над 48 ч — допустимо, ако средното за 4 месеца е ≤ 48 ч", {"work_avg_48"},
                 "warn", Value()},
        WeekCase{"Drive57", 3420, 0, 0, "bad", "Шофиране над 56 ч (+1:00)", {"weekly_drive", "work_avg_48"}, "bad",
                 Value()},
        WeekCase{"Drive57Art12", 3420, 0, 60, "warn", "Шофиране над 56 ч (+1:00); възможно чл. 12",
                 {"weekly_drive", "work_avg_48"}, "warn", Value()},
        WeekCase{"Drive57Art12TooSmall", 3450, 0, 60, "bad", "Шофиране над 56 ч (+1:30)",
                 {"weekly_drive", "work_avg_48"}, "bad", Value()},
        WeekCase{"Drive60IsSI", 3600, 0, 0, "bad", "Шофиране над 56 ч (+4:00)", {"weekly_drive", "work_avg_48"}, "bad",
                 Value("SI")},
        WeekCase{"Work48", 0, 2880, 0, "ok", "", {}, "", Value()},
        WeekCase{"Work50", 0, 3000, 0, "warn", "Над 48 ч — допустимо, ако средното за 4 месеца е ≤ 48 ч",
                 {"work_avg_48"}, "warn", Value()},
        WeekCase{"Work60", 1800, 1800, 0, "warn", "Над 48 ч — допустимо, ако средното за 4 месеца е ≤ 48 ч",
                 {"work_avg_48"}, "warn", Value()},
        WeekCase{"Work61", 1800, 1860, 0, "bad", "Работно време над 60 ч (+1:00)", {"work_week_60", "work_avg_48"},
                 "bad", Value()},
        // Weekly driving over 56 h leaves the status "warn", so no 48-hour note follows.
        WeekCase{"Drive57Art12Work58", 3420, 60, 60, "warn", "Шофиране над 56 ч (+1:00); възможно чл. 12",
                 {"weekly_drive", "work_avg_48"}, "warn", Value()}),
    [](const ::testing::TestParamInfo<WeekCase>& i) { return std::string(i.param.name); });

TEST(WeeklyTime, WeeklyDriveTexts) {
    std::vector<Seg> segs;
    spread(segs, 0, "drive", 3420);
    const Record plain = violationsOf(full(segs, 1), "weekly_drive").at(0);
    EXPECT_EQ(str(plain.at("text")), "Шофиране 57:00 за седмицата от 2024-03-04 (макс. 56 ч)");
    EXPECT_EQ(plain.at("norm"), Value(3360));
    EXPECT_EQ(plain.at("actual"), Value(3420));
    EXPECT_EQ(plain.at("over"), Value(60));
    EXPECT_EQ(plain.at("fine_bgn"), Value(100));
    const Record covered = violationsOf(full(segs, 1, {{kMon, 60}}), "weekly_drive").at(0);
    EXPECT_EQ(str(covered.at("text")),
              "Шофиране 57:00 за седмицата от 2024-03-04 (макс. 56 ч) — Възможно изключение по чл. 12 (шофиране до "
              "+1:00 за достигане на базата или дома за седмична почивка) — законно само ако водачът е отбелязал "
              "причината ръчно (разпечатка/обратна страна на листа) и удължението е компенсирано до края на 3-тата "
              "следваща седмица");
    // The allowance is kept in minutes, and the week is named by the date of its Monday.
    EXPECT_EQ(covered.at("params"), Value(Record{{"allowance", 60}, {"week", "2024-03-04"}}));
    // An allowance of another week does not count.
    EXPECT_EQ(str(violationsOf(full(segs, 1, {{at(7), 60}}), "weekly_drive").at(0).at("severity")), "bad");
}

// Weeks of 50 and 45 hours are each below the 56-hour limit, but their 5700 minutes exceed 5400 by
// 300. The second row carries the verdict, while the violation starts at the first week's Monday.
TEST(WeeklyTime, TwoWeeksOverNinetyHours) {
    std::vector<Seg> segs;
    spread(segs, 0, "drive", 3000);
    spread(segs, 1, "drive", 2700);
    const WeeksResult r = full(segs, 2);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1].at("two_weeks"), Value(5700));
    EXPECT_EQ(str(r.rows[1].at("status")), "bad");
    EXPECT_EQ(str(r.rows[1].at("note")), "2 седмици над 90 ч (+5:00)");
    const std::vector<Record> v = violationsOf(r, "fortnight_drive");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("time"), Value("2024-03-04T00:00:00Z"));
    EXPECT_EQ(v[0].at("end"), Value("2024-03-18T00:00:00Z"));
    EXPECT_EQ(v[0].at("over"), Value(300));
    EXPECT_EQ(v[0].at("eu"), Value());
    EXPECT_EQ(v[0].at("fine_bgn"), Value(100));
    // The text names the last Sunday, 17 March, whereas the `end` field above is the Monday
    // midnight after it.
    EXPECT_EQ(str(v[0].at("text")), "Шофиране 95:00 за двете поредни седмици 2024-03-04 – 2024-03-17 (макс. 90 ч)");
    // The empty week after the data pairs with the second week: 45 h.
    EXPECT_EQ(r.rows[2].at("two_weeks"), Value(2700));
}

// Violations go week by week, with the average last. The second week has 3420 + 300 = 3720 minutes
// of working time, so it alone breaks the 60-hour limit; inside it the order is weekly driving,
// two weeks, working time.
TEST(WeeklyTime, ViolationsInEmissionOrder) {
    std::vector<Seg> segs;
    spread(segs, 0, "drive", 3420);
    spread(segs, 1, "drive", 3420);
    spread(segs, 1, "work", 300);
    std::vector<std::string> rules;
    for (const Value& v : full(segs, 2).violations) rules.push_back(str(v.asRecord().at("rule")));
    EXPECT_EQ(rules, (std::vector<std::string>{"weekly_drive", "weekly_drive", "fortnight_drive", "work_week_60",
                                               "work_avg_48"}));
}

TEST(WeeklyTime, PartialWeeksAreMarkedAndLeftOutOfTheAverage) {
    std::vector<Seg> segs;
    segs.push_back(seg("work", at(3, 6), 3000));   // Thursday of the first week: partial
    spread(segs, 1, "work", 3000);                  // full, 50 h
    spread(segs, 2, "work", 2400);                  // full, 40 h
    segs.push_back(seg("work", at(21, 6), 3600));  // Monday of the last week: partial
    // The data starts on a Thursday and ends on a Wednesday, which makes the outer weeks partial.
    const WeeksResult r = weeklyTime(segs, at(3, 6), at(21, 6) + kv::minute(3600), nullptr, {});
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0].at("partial"), Value(true));
    EXPECT_EQ(str(r.rows[0].at("note")),
              "Над 48 ч — допустимо, ако средното за 4 месеца е ≤ 48 ч; Непълна седмица в данните");
    EXPECT_EQ(r.rows[1].at("partial"), Value(false));
    EXPECT_EQ(r.rows[2].at("partial"), Value(false));
    EXPECT_EQ(r.rows[3].at("partial"), Value(true));
    EXPECT_EQ(r.fullWeeks, 2);
    // (3000 + 2400) / 2. With the partial weeks the average would be 12000 / 4 = 3000, over the
    // limit of 2880, and the check below would fail.
    EXPECT_EQ(r.avgWeekWorking, 2700);
    EXPECT_TRUE(violationsOf(r, "work_avg_48").empty());
}

TEST(WeeklyTime, AverageOverFullWeeksOnly) {
    std::vector<Seg> segs;
    spread(segs, 0, "work", 3000);
    // The odd minute makes the sum 5881, so that the division has a remainder to drop.
    spread(segs, 1, "work", 2881);
    const WeeksResult r = full(segs, 2);
    EXPECT_EQ(r.fullWeeks, 2);
    EXPECT_EQ(r.avgWeekWorking, 2940);  // (3000 + 2881) / 2, remainder dropped
    const std::vector<Record> v = violationsOf(r, "work_avg_48");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("time"), Value("2024-03-04T00:00:00Z"));
    EXPECT_EQ(v[0].at("end"), Value());
    EXPECT_EQ(str(v[0].at("severity")), "warn");
    EXPECT_EQ(v[0].at("actual"), Value(2940));
    EXPECT_EQ(v[0].at("over"), Value(60));
    EXPECT_EQ(str(v[0].at("text")),
              "Средно седмично работно време 49:00 за 2 седм. в данните (макс. 48 ч средно за референтен период до 4 "
              "месеца — ориентировъчно)");
}

// The data runs from Tuesday 06:00 to Friday 00:40, so no average is formed. The 60-hour limit
// still applies to a partial week: 4000 minutes are over 3600.
TEST(WeeklyTime, NoFullWeek) {
    const std::vector<Seg> segs{seg("work", at(1, 6), 4000)};
    const WeeksResult r = weeklyTime(segs, at(1, 6), at(1, 6) + kv::minute(4000), nullptr, {});
    EXPECT_EQ(r.fullWeeks, 0);
    EXPECT_EQ(r.avgWeekWorking, 0);
    EXPECT_TRUE(violationsOf(r, "work_avg_48").empty());
    EXPECT_EQ(violationsOf(r, "work_week_60").size(), 1u);
}

TEST(WeeklyTime, AetrWeeks) {
    // A place in "UA" on Sunday 23:30 UTC belongs to the week that ends at
    // the next Monday 00:00 UTC; one in "TR" and "RUS" in the following week.
    const List places{Record{{"time", iso(at(6, 23, 30))}, {"country", "UA"}},
                      Record{{"time", iso(at(8))}, {"country", "TR"}},
                      Record{{"time", iso(at(9))}, {"country", "RUS"}},
                      Record{{"time", iso(at(10))}, {"country", "BG"}}};
    const Ctx ctx = BuildCtx(List{}, places, List{});
    // Only the first week has activity, so the countries of the second row come from the places
    // alone.
    const std::vector<Seg> segs{seg("drive", at(0, 6), 60)};
    const WeeksResult r = weeklyTime(segs, at(0), at(14), &ctx, {});
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].at("aetr"), Value(List{"UA"}));
    EXPECT_EQ(str(r.rows[0].at("note")), "AETR (UA)");
    // The countries come out as RUS, TR although the places give TR first, and BG is left out.
    EXPECT_EQ(r.rows[1].at("aetr"), Value(List{"RUS", "TR"}));
    EXPECT_EQ(str(r.rows[1].at("note")), "AETR (RUS, TR)");
    EXPECT_EQ(r.rows[2].at("aetr"), Value(List{}));
}
