/*
 * Checks how a rule key and its minutes become an EU level, a legal reference and a fine, and how
 * the violations built on that are written out, counted and sorted. classify() is read through
 * classificationRecord() and violation() through violationRecord(), so the tests compare records
 * and their keys rather than structs. A violation passes its actual value and context on to the
 * same classification, which is why both groups share limits and amounts. finalize() ends the
 * path: it reorders the violations in place and returns their counters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/instant.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/report_records.h"
#include "engine/analysis/violation.h"

using namespace kv;

namespace {

// Beginning of an expected reference, to which a case adds the point: kIntRef + "2" is the one for
// 600 minutes of daily driving. It is a std::string because two string literals cannot be joined
// with +.
const std::string kIntRef = "Регл. (ЕС) 2016/403, Прил. I, т. ";
const std::string kTextRef = "Регл. (ЕС) 2016/403, Прил. I, ";

// One row of the table. name becomes the suffix of the test's name, so it must be unique and made
// of ASCII letters, digits or underscores. excess is positive for a rest too: 419 minutes against
// 540 is given as 121.
struct ClassCase {
    const char* name;
    const char* key;
    Minutes actual;
    Minutes excess;
    bool nobreak;
    Value eu, euLabel, euRef, fineBgn, fineEur, fineRef;
};

class ClassifyTable : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassifyTable, LevelPointAndFine) {
    const ClassCase& c = GetParam();
    const Record r = classificationRecord(classify(c.key, c.actual, c.excess, c.nobreak));
    // The six values below, rule, and rule_name, which Classify.UnknownKeyNamesItself checks, make
    // up the eight keys.
    EXPECT_EQ(r.size(), 8u);
    EXPECT_EQ(r.at("eu"), c.eu);
    EXPECT_EQ(r.at("eu_label"), c.euLabel);
    EXPECT_EQ(r.at("eu_ref"), c.euRef);
    EXPECT_EQ(r.at("fine_bgn"), c.fineBgn);
    EXPECT_EQ(r.at("fine_eur"), c.fineEur);
    EXPECT_EQ(r.at("fine_ref"), c.fineRef);
    EXPECT_EQ(r.at("rule"), Value(c.key));
}

// Null, expected where no level or fine applies. The minor level "Леко" has a label but neither
// code nor reference, so its rows mix N with text.
const Value N;
const Value kRef931 = Value("ЗАвП чл. 93б, ал. 1");
const Value kRef937 = Value("ЗАвП чл. 93б, ал. 7");

// Rows sit on both sides of a limit, so moving it by a minute fails a test. Daily driving turns
// from minor to SI between 599 and 600 minutes, and with nobreak from VSI to MSI between 809 and
// 810. The fine follows the excess instead: 60 costs 100, 61 and 120 cost 300, 121 costs 500,
// while the reduced rest starts at 200. An excess of 0 gives no fine, yet manual_entry_missing is
// fined 500 with 0, as its fine is fixed. six_days has levels but no fine, weekly_comp neither.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ClassifyTable,
    ::testing::Values(
        ClassCase{"drive600", "daily_drive_noext", 600, 60, false, "SI", "Сериозно (SI)", kIntRef + "2", 100, 51.13, kRef931},
        ClassCase{"drive599", "daily_drive_noext", 599, 59, false, N, "Леко", N, 100, 51.13, kRef931},
        ClassCase{"drive810", "daily_drive_noext", 810, 270, false, "VSI", "Много сериозно (VSI)", kIntRef + "3", 500, 255.65, kRef931},
        ClassCase{"drive810nobreak", "daily_drive_noext", 810, 270, true, "MSI", "Най-сериозно (MSI)", kIntRef + "4", 500, 255.65, kRef931},
        ClassCase{"drive809nobreak", "daily_drive_noext", 809, 269, true, "VSI", "Много сериозно (VSI)", kIntRef + "3", 500, 255.65, kRef931},
        ClassCase{"ext900nobreak", "daily_drive_ext", 900, 300, true, "MSI", "Най-сериозно (MSI)", kIntRef + "7", 500, 255.65, kRef931},
        ClassCase{"reduced419", "daily_rest_reduced", 419, 121, false, "VSI", "Много сериозно (VSI)", kIntRef + "19", 500, 255.65, kRef937},
        ClassCase{"reduced420", "daily_rest_reduced", 420, 120, false, "SI", "Сериозно (SI)", kIntRef + "18", 300, 153.39, kRef937},
        ClassCase{"reduced479", "daily_rest_reduced", 479, 61, false, "SI", "Сериозно (SI)", kIntRef + "18", 300, 153.39, kRef937},
        ClassCase{"reduced480", "daily_rest_reduced", 480, 60, false, N, "Леко", N, 200, 102.26, kRef937},
        ClassCase{"tier60", "daily_drive_noext", 660, 60, false, "VSI", "Много сериозно (VSI)", kIntRef + "3", 100, 51.13, kRef931},
        ClassCase{"tier61", "daily_drive_noext", 661, 61, false, "VSI", "Много сериозно (VSI)", kIntRef + "3", 300, 153.39, kRef931},
        ClassCase{"tier120", "daily_drive_noext", 720, 120, false, "VSI", "Много сериозно (VSI)", kIntRef + "3", 300, 153.39, kRef931},
        ClassCase{"tier121", "daily_drive_noext", 721, 121, false, "VSI", "Много сериозно (VSI)", kIntRef + "3", 500, 255.65, kRef931},
        ClassCase{"over0", "daily_drive_noext", 540, 0, false, N, "Леко", N, N, N, N},
        ClassCase{"weeklyRestTier", "weekly_rest_regular", 2100, 600, false, "VSI", "Много сериозно (VSI)", kIntRef + "27", 500, 255.65, Value("ЗАвП чл. 93б, ал. 11")},
        ClassCase{"manualEntry", "manual_entry_missing", 0, 0, false, "VSI", "Много сериозно (VSI)", kTextRef + "гр. 2, т. 17", 500, 255.65, Value("ЗАвП чл. 93в, ал. 11")},
        ClassCase{"noCard", "drive_without_card", 30, 30, false, "VSI", "Много сериозно (VSI)", kTextRef + "гр. 2, т. 13", 500, 255.65, Value("ЗАвП чл. 93в, ал. 2")},
        ClassCase{"missingCountry", "missing_country", std::nullopt, std::nullopt, false, N, N, N, 100, 51.13, Value("ЗАвП чл. 93в, ал. 16")},
        ClassCase{"sixDays180", "six_days", 8820, 180, false, "SI", "Сериозно (SI)", kIntRef + "28", N, N, N},
        ClassCase{"sixDays179", "six_days", 8819, 179, false, N, "Леко", N, N, N, N},
        ClassCase{"sixDays720", "six_days", 9360, 720, false, "VSI", "Много сериозно (VSI)", kIntRef + "28", N, N, N},
        ClassCase{"weeklyComp", "weekly_comp", 0, 900, false, N, N, N, N, N, N},
        ClassCase{"unknown", "no_such_rule", 100, 100, false, N, N, N, N, N, N}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Classify, NoActualTriesNoRow) {
    // Without an actual value even an "always" row is not tried; the fixed fine stays.
    const Record r = classificationRecord(classify("drive_without_card", std::nullopt, std::nullopt));
    // The same key with an actual value of 30 gives VSI in the table above.
    EXPECT_TRUE(r.at("eu").isNull());
    // Label of a rule that has level rows when none of them matched; missing_country, also without
    // an actual value, has a null label in the table.
    EXPECT_EQ(r.at("eu_label"), Value("Леко"));
    EXPECT_EQ(r.at("fine_bgn"), Value(500));
}

// A key outside the catalogue is no error: the key itself stands in for both the name and the
// category.
TEST(Classify, UnknownKeyNamesItself) {
    const Record r = classificationRecord(classify("no_such_rule", 5, 5));
    EXPECT_EQ(r.at("rule_name"), Value("no_such_rule"));
    EXPECT_EQ(ruleCategory("no_such_rule"), "no_such_rule");
}

TEST(Catalogue, HoldsTheTwentyOneRules) {
    EXPECT_EQ(ruleCatalogue().size(), 21u);
    EXPECT_EQ(ruleCatalogue().at("weekly_comp").name, "Некомпенсирана намалена седмична почивка");
    EXPECT_EQ(ruleCategory("fortnight_drive"), "Шофиране за 2 седмици");
    EXPECT_EQ(ruleCategory("missing_country"), "Държава начало/край");
}

TEST(Euro, RoundsToCentsHalfAwayFromZero) {
    EXPECT_DOUBLE_EQ(toEuro(100), 51.13);
    EXPECT_DOUBLE_EQ(toEuro(300), 153.39);
    EXPECT_DOUBLE_EQ(toEuro(500), 255.65);
    EXPECT_DOUBLE_EQ(toEuro(0), 0.0);
    // 0.125 has an exact binary value, so this is a true tie: rounding half to even would give
    // 0.12, and rounding half up would turn -0.125 into -0.12.
    EXPECT_DOUBLE_EQ(pyRound2(0.125), 0.13);
    EXPECT_DOUBLE_EQ(pyRound2(-0.125), -0.13);
}

TEST(Violation, RecordKeysAndComputedOver) {
    const Record v = violationRecord(violation(RuleId::DailyRestReduced, *parseTS("2024-03-04T20:00:00Z"),
                                               RuleMessage("daily_rest.short"), 540, {}, 400, std::nullopt,
                                               Severity::Bad, *parseTS("2024-03-05T02:40:00Z")));
    EXPECT_EQ(v.size(), 18u);
    EXPECT_EQ(v.at("time"), Value("2024-03-04T20:00:00Z"));
    EXPECT_EQ(v.at("end"), Value("2024-03-05T02:40:00Z"));
    EXPECT_EQ(v.at("category"), Value("Дневна почивка"));
    // The text is the Bulgarian of the message, whose pieces and parameters stay in the record.
    EXPECT_EQ(v.at("text"), Value("Недостатъчна дневна почивка: 6:40 (мин. 9:00)"));
    EXPECT_EQ(v.at("message"), Value(List{Value("daily_rest.short")}));
    // params stays empty although the text shows 6:40 and 9:00: those are the actual 400 and the
    // norm 540 minutes written as hours.
    EXPECT_EQ(v.at("params"), Value(Record{}));
    EXPECT_EQ(v.at("norm"), Value(540));
    EXPECT_EQ(v.at("actual"), Value(400));
    // over is actual - norm; the fine uses its absolute value (140 -> last tier).
    EXPECT_EQ(v.at("over"), Value(-140));
    EXPECT_EQ(v.at("severity"), Value("bad"));
    // 400 minutes lies below 420, the lowest value for which the table above still expects SI.
    EXPECT_EQ(v.at("eu"), Value("VSI"));
    EXPECT_EQ(v.at("fine_bgn"), Value(500));
    EXPECT_EQ(v.at("rule_name"), Value("Намалена дневна почивка (под 9 ч)"));
    EXPECT_FALSE(v.has("nobreak"));
}

TEST(Violation, ContextKeysStayOutOfTheRecord) {
    // The context has to reach the classification without being written out: 820 minutes is past
    // the 810 from which nobreak raises the level to MSI, and without the flag it would be VSI.
    const Record v = violationRecord(violation(RuleId::DailyDriveNoext, Stamp(), RuleMessage(), 540,
                                               ViolationContext{true, false, true}, 820, std::nullopt, Severity::Warn));
    EXPECT_EQ(v.at("eu"), Value("MSI"));
    EXPECT_EQ(v.at("over"), Value(280));
    EXPECT_EQ(v.at("severity"), Value("warn"));
    EXPECT_TRUE(v.at("time").isNull());
    EXPECT_FALSE(v.has("nobreak"));
    EXPECT_FALSE(v.has("regime"));
}

TEST(Violation, OverAbsentWithoutNormOrActual) {
    const Record v = violationRecord(violation(RuleId::MissingCountry, Stamp::read("2024-03-04"), RuleMessage(),
                                               std::nullopt, {}, std::nullopt, std::nullopt));
    // With neither norm nor actual there is nothing to subtract, so over is null, not 0. The fine
    // of this rule is fixed and stays.
    EXPECT_TRUE(v.at("over").isNull());
    EXPECT_EQ(v.at("fine_bgn"), Value(100));
    EXPECT_EQ(v.at("time"), Value("2024-03-04"));  // a non-instant value is kept as it is
}

TEST(Summarize, WarningsAreCountedButNotFined) {
    // A warning raises the warn counter alone: its VSI, its category and its 500 leave no trace in
    // by_eu, by_category or the fine. The entry without a severity changes nothing.
    ViolationCounters c;
    c.add(Severity::Bad, "Дневно шофиране", "MSI", 300);
    c.add(Severity::Warn, "Дневно шофиране", "VSI", 500);
    c.add(std::nullopt, "X", "SI", 100);  // a severity the summary does not know
    const Record s = countersRecord(c);
    EXPECT_EQ(s.at("bad"), Value(1));
    EXPECT_EQ(s.at("warn"), Value(1));
    // Levels that did not occur are written as 0, whereas by_category holds just the categories
    // that were counted.
    EXPECT_EQ(s.at("by_eu"), Value(Record{{"MSI", 1}, {"VSI", 0}, {"SI", 0}}));
    EXPECT_EQ(s.at("by_category"), Value(Record{{"Дневно шофиране", 1}}));
    EXPECT_EQ(s.at("fine_bgn"), Value(300));
    EXPECT_EQ(s.at("fine_eur"), Value(153.39));
    EXPECT_EQ(countersRecord(ViolationCounters{}).at("fine_eur"), Value(0.0));
}

}  // namespace

// Violations as structs are ordered as their time texts would be: a time
// with a fraction of a second before the whole second ('.' < 'Z'), a time
// kept as read ordered by its text, a missing one as "".
TEST(FinalizeViolations, OrdersByTheTimeTextLatestFirst) {
    const auto at = [](const char* t) { return Stamp(*parseTS(t)); };
    // In the second case the seconds compare as "00Z", "00.5Z", "00.25Z" from the greatest down,
    // giving 1, 2, 0, and 05:59:59.75 comes last. In the third, Stamp() and the stamp read from
    // the number 7 both order as empty text and stay in emission order.
    struct Case {
        const char* name;
        std::vector<Stamp> times;   // in emission order
        std::vector<size_t> order;  // emission indices, latest first
    } cases[] = {
        {"instants, ties stay in order",
         {at("2024-03-01T06:00:00Z"), at("2024-03-02T06:00:00Z"), at("2024-03-01T06:00:00Z")},
         {1, 0, 2}},
        {"a fraction sorts before its whole second",
         {at("2024-03-01T06:00:00.25Z"), at("2024-03-01T06:00:00Z"), at("2024-03-01T06:00:00.5Z"),
          at("2024-03-01T05:59:59.75Z")},
         {1, 2, 0, 3}},
        {"texts as read and none",
         {Stamp::read("2024-03-05"), at("2024-03-04T06:00:00Z"), Stamp(), Stamp::read(Value(7))},
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // norm carries the emission index through the sort, so the resulting order can be read
        // back from it.
        std::vector<Violation> vs;
        for (size_t i = 0; i < c.times.size(); ++i)
            vs.push_back(violation(RuleId::WeeklyComp, c.times[i], RuleMessage(), int64_t(i), {}, 0, std::nullopt));
        const ViolationCounters n = finalize(vs);
        std::vector<size_t> order;
        for (const Violation& v : vs) order.push_back(size_t(*v.norm));
        EXPECT_EQ(order, c.order) << c.name;
        // No severity was passed to violation(), and such violations count as bad.
        EXPECT_EQ(n.bad, int64_t(c.times.size())) << c.name;
    }
}
