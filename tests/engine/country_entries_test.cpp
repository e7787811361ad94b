/*
 * Checks two passes that add violations to a TimeReportResult: AddMissingCountries works from the
 * entry states of work periods, AddUnrecorded from the gaps and card-out stretches between a
 * driver's day segments. Each result goes through finalize and then timeReportRecord, so the
 * assertions read the records of the finished report and not the typed result. finalize puts the
 * latest violation first, which is why the tests often read the list from its end. Segment bounds
 * are minutes from midnight UTC of their day: 723 is 12:03.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "engine/analysis/country_entries.h"
#include "engine/analysis/report_records.h"
#include "engine/core/text.h"
#include "timeline_builder.h"

using namespace kv;
using kvtest::typedDays;

namespace {

// A work period from 06:00 of the given day to 16:00 of 5 March, with the
// states of its two country entries.
WorkPeriod wp(const char* start, PeriodState begin, PeriodState end) {
    WorkPeriod p;
    p.start = *parseTS(start);
    // The end is the same whatever the start, and TextPerMissingEnd reads it back as the end of
    // the violation.
    p.end = *parseTS("2024-03-05T16:00:00Z");
    p.entries.beginState = begin;
    p.entries.endState = end;
    return p;
}

// The defaults describe ordinary time: driver slot, card in, no crew bit. A manual entry is card
// false together with team true, while card false alone means that nothing was entered.
Record seg(int start, int end, const char* type, std::optional<bool> card = true, bool team = false,
           const char* slot = "driver") {
    Record s{{"slot", slot}, {"start", start}, {"end", end}, {"type", type}, {"team", team}};
    // With std::nullopt the key is left out, which is not the same as false: the NoCardKey case
    // expects no violation where a false would give one.
    if (card) s.set("card", *card);
    return s;
}

Record day(const char* date, List segs) { return Record{{"date", date}, {"segments", std::move(segs)}}; }

// Starts from an empty report, so every violation returned comes from AddUnrecorded. The list is
// returned by value because the record it is read from is a temporary that ends with this
// statement.
List unrecorded(const List& days) {
    return timeReportRecord(finalize(AddUnrecorded(TimeReportResult{}, typedDays(days)))).at("violations").asList();
}

// The finished (finalized) report as the summary's record.
Record missingCountries(TimeReportResult report, const std::vector<WorkPeriod>& periods) {
    return timeReportRecord(finalize(AddMissingCountries(std::move(report), periods)));
}

}  // namespace

TEST(AddMissingCountries, TextPerMissingEnd) {
    using enum PeriodState;
    // Each period starts on a day of its own, so the order after finalize is certain: the three
    // with a missing entry, 5, 6 and 7 March, end up at indexes 2, 1 and 0.
    const std::vector<WorkPeriod> periods{
        wp("2024-03-05T06:00:00Z", Missing, Ok), wp("2024-03-06T06:00:00Z", Ok, Missing),
        wp("2024-03-07T06:00:00Z", Missing, Missing), wp("2024-03-08T06:00:00Z", Overwritten, Ongoing),
        wp("2024-03-09T06:00:00Z", Ok, Ok)};
    const Record r = missingCountries(TimeReportResult{}, periods);
    const List& v = r.at("violations").asList();
    ASSERT_EQ(v.size(), 3u);  // overwritten and ongoing entries are not missing
    // Latest first after finalize.
    EXPECT_EQ(str(v[2].asRecord().at("text")), "Не е въведена държава за начало на работния ден");
    EXPECT_EQ(str(v[1].asRecord().at("text")), "Не е въведена държава за край на работния ден");
    EXPECT_EQ(str(v[0].asRecord().at("text")), "Не е въведена държава за начало и край на работния ден");
    const Record& first = v[2].asRecord();
    EXPECT_EQ(first.at("time"), Value("2024-03-05T06:00:00Z"));
    EXPECT_EQ(first.at("end"), Value("2024-03-05T16:00:00Z"));
    EXPECT_EQ(first.at("rule"), Value("missing_country"));
    // Nothing is measured for a missing entry, so norm, actual and over are present but null.
    EXPECT_EQ(first.at("norm"), Value());
    EXPECT_EQ(first.at("actual"), Value());
    EXPECT_EQ(first.at("over"), Value());
    EXPECT_EQ(first.at("fine_bgn"), Value(100));
    EXPECT_EQ(first.at("eu"), Value());
    // Without insertion records the driver keys are absent altogether. The vehicle unit test below
    // expects them to be present, even when there is nothing to put in them.
    EXPECT_FALSE(first.has("driver"));
    EXPECT_FALSE(first.has("driver_card"));
    const Record& s = r.at("summary").asRecord();
    // A period gives one violation even when both its entries are missing, so the third period
    // counts once: 3 violations at 100 each make 300.
    EXPECT_EQ(s.at("bad"), Value(3));
    EXPECT_EQ(s.at("fine_bgn"), Value(300));
}

TEST(AddMissingCountries, VehicleUnitNamesTheDriver) {
    // A work period of the named driver's session, and a session without
    // activity whose insertion record has no name and no time.
    const List cardIW{Record{{"inserted", "2024-03-05T05:00:00Z"},
                             {"name", "Иван Петров"},
                             {"card", Record{{"number", "BG00000012345600"}}}},
                      Record{{"slot", "driver"}}};
    // The first number is the position of the session's record in cardIW: 0 leads to the record
    // with the name and card number, 1 to the one that has only a slot.
    UnitPeriod named{0, 1, wp("2024-03-05T06:00:00Z", PeriodState::Missing, PeriodState::Ok)};
    // A session without activity has no work period to take times from, so the violation falls
    // back on the times of the insertion record.
    SessionWithoutActivity session;
    session.entries.endState = PeriodState::Missing;
    UnitPeriod unnamed{1, 1, session};
    const Record r = timeReportRecord(finalize(AddMissingCountries(TimeReportResult{}, {named, unnamed}, cardIW)));
    const List& v = r.at("violations").asList();
    // The violation without a time is listed after the one that has a time.
    ASSERT_EQ(v.size(), 2u);
    const Record& a = v[0].asRecord();
    // The driver's name is appended to the text after a dash. The unnamed session below gets the
    // plain text, with no dash left hanging.
    EXPECT_EQ(str(a.at("text")), "Не е въведена държава за начало на работния ден — Иван Петров");
    EXPECT_EQ(a.at("time"), Value("2024-03-05T06:00:00Z"));
    EXPECT_EQ(a.at("driver"), Value("Иван Петров"));
    EXPECT_EQ(a.at("driver_card"), Value("BG00000012345600"));
    const Record& b = v[1].asRecord();
    EXPECT_EQ(str(b.at("text")), "Не е въведена държава за край на работния ден");
    EXPECT_EQ(b.at("time"), Value());  // the insertion as recorded: none
    EXPECT_EQ(b.at("end"), Value());   // no withdrawal
    EXPECT_TRUE(b.has("driver"));
    EXPECT_EQ(b.at("driver_card"), Value());
}

TEST(AddMissingCountries, KeepsAndResortsExistingViolations) {
    TimeReportResult report;
    // Dated 6 March, a day before the period that lacks its entry. The new violation is added
    // after this one but must be listed first, which shows that the whole list is sorted again.
    report.violations.push_back(violation(RuleId::WorkAvg48, *parseTS("2024-03-06T00:00:00Z"), RuleMessage(),
                                          std::nullopt, {}, std::nullopt, std::nullopt, Severity::Warn));
    // The 2 has to come back as full_weeks: adding violations must leave counters that were
    // already set untouched.
    report.summary.counters = TimeCounters{0, 2, 0};
    const std::vector<WorkPeriod> periods{wp("2024-03-07T06:00:00Z", PeriodState::Missing, PeriodState::Ok)};
    const Record r = missingCountries(report, periods);
    const List& v = r.at("violations").asList();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].asRecord().at("rule"), Value("missing_country"));
    EXPECT_EQ(r.at("summary").asRecord().at("full_weeks"), Value(2));
    EXPECT_EQ(r.at("summary").asRecord().at("warn"), Value(1));
}

// times, minutes and severities run in parallel, one element per expected violation. The test
// compares only the length of times with the result, so the other two must be just as long. Three
// empty lists mean that no violation is expected.
struct UnrecordedCase {
    const char* name;
    List days;
    std::vector<std::string> times;  // of the violations, in time order
    std::vector<int64_t> minutes;
    std::vector<std::string> severities;
};

class Unrecorded : public ::testing::TestWithParam<UnrecordedCase> {};

TEST_P(Unrecorded, Found) {
    const UnrecordedCase& c = GetParam();
    const List v = unrecorded(c.days);
    ASSERT_EQ(v.size(), c.times.size()) << toJSON(Value(v));
    for (size_t i = 0; i < v.size(); ++i) {
        // Counts from the end, so that i = 0 is the earliest violation and matches the time order
        // of the case.
        const Record& r = v[v.size() - 1 - i].asRecord();  // latest first
        EXPECT_EQ(str(r.at("time")), c.times[i]);
        // There is no norm to subtract, so the whole length counts as excess and actual equals
        // over.
        EXPECT_EQ(r.at("actual"), Value(c.minutes[i]));
        EXPECT_EQ(r.at("over"), Value(c.minutes[i]));
        EXPECT_EQ(r.at("norm"), Value());
        EXPECT_EQ(str(r.at("severity")), c.severities[i]);
        // The category and the fine don't depend on severity: a short "warn" interval carries the
        // same 500 as a "bad" one.
        EXPECT_EQ(r.at("eu"), Value("VSI"));
        EXPECT_EQ(r.at("fine_bgn"), Value(500));
    }
}

// The lengths sit around the limits: 3 minutes is a "warn", 5 is already "bad", 1439 is still
// reported and 1440 is not. Card-out time is joined across midnight, so JustUnderADay adds 840
// minutes of the first day to 599 of the second, and DayOrMore adds 840 to 600. In DaysOutOfOrder
// the gap is measured from the latest end so far, 10:00 on 5 March, to 11:40, which gives 100. The
// function at the end turns the case name into the test name, so names must be unique and contain
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Unrecorded,
    ::testing::Values(
        // Three minutes without any record between two card-in stretches.
        UnrecordedCase{"ShortGap",
                       {day("2024-03-04", {seg(480, 720, "drive"), seg(723, 1080, "work")})},
                       {"2024-03-04T12:00:00Z"}, {3}, {"warn"}},
        // Two hours with the card out and nothing entered.
        UnrecordedCase{"CardOut",
                       {day("2024-03-04", {seg(360, 600, "drive"), seg(600, 720, "rest", false),
                                           seg(720, 1080, "drive")})},
                       {"2024-03-04T10:00:00Z"}, {120}, {"bad"}},
        // Card out, but the activity was entered manually.
        UnrecordedCase{"ManualEntry",
                       {day("2024-03-04", {seg(360, 600, "drive"), seg(600, 720, "rest", false, true),
                                           seg(720, 1080, "drive")})},
                       {}, {}, {}},
        // A segment without a card key counts as card in.
        UnrecordedCase{"NoCardKey",
                       {day("2024-03-04", {seg(360, 600, "drive"), seg(600, 720, "rest", std::nullopt),
                                           seg(720, 1080, "drive")})},
                       {}, {}, {}},
        // A gap followed directly by card-out time is one interval; five minutes are "bad".
        UnrecordedCase{"GapJoinsCardOut",
                       {day("2024-03-04", {seg(360, 600, "drive"), seg(602, 605, "rest", false),
                                           seg(605, 1080, "drive")})},
                       {"2024-03-04T10:00:00Z"}, {5}, {"bad"}},
        // Segments of a day are taken in the order of their start.
        UnrecordedCase{"SortedWithinTheDay",
                       {day("2024-03-04", {seg(720, 1080, "drive"), seg(360, 600, "drive")})},
                       {"2024-03-04T10:00:00Z"}, {120}, {"bad"}},
        // Time before the first segment and card-out time reaching the end of the data: nothing.
        UnrecordedCase{"EdgesOfTheData",
                       {day("2024-03-04", {seg(360, 600, "drive"), seg(600, 720, "rest", false)})}, {}, {}, {}},
        // A card-out stretch of a day or more: nothing.
        UnrecordedCase{"DayOrMore",
                       {day("2024-03-04", {seg(0, 600, "drive"), seg(600, 1440, "rest", false)}),
                        day("2024-03-05", {seg(0, 600, "rest", false), seg(600, 1440, "drive")})},
                       {}, {}, {}},
        UnrecordedCase{"JustUnderADay",
                       {day("2024-03-04", {seg(0, 600, "drive"), seg(600, 1440, "rest", false)}),
                        day("2024-03-05", {seg(0, 599, "rest", false), seg(599, 1440, "drive")})},
                       {"2024-03-04T10:00:00Z"}, {1439}, {"bad"}},
        // A day before a later one creates no gap: its segments end before the latest end.
        UnrecordedCase{"DaysOutOfOrder",
                       {day("2024-03-05", {seg(360, 600, "drive")}), day("2024-03-04", {seg(360, 600, "drive")}),
                        day("2024-03-05", {seg(700, 800, "drive")})},
                       {"2024-03-05T10:00:00Z"}, {100}, {"bad"}},
        // Only the driver slot is looked at.
        UnrecordedCase{"CodriverIgnored",
                       {day("2024-03-04", {seg(360, 600, "drive"), seg(600, 720, "rest", false, false, "codriver"),
                                           seg(600, 720, "rest"), seg(720, 1080, "drive")})},
                       {}, {}, {}}),
    [](const ::testing::TestParamInfo<UnrecordedCase>& i) { return std::string(i.param.name); });

TEST(AddUnrecorded, Texts) {
    // Two intervals come out of this day: the card-out stretch from 600 to 723, 123 minutes or
    // 2:03, and the gap without any record from 726 to 729, 0:03. The work from 723 to 726 keeps
    // them apart. Both use the same wording, and only the short one gets the added request to
    // check it.
    const List days{day("2024-03-04", {seg(360, 600, "drive"), seg(600, 723, "rest", false), seg(723, 726, "work"),
                                       seg(729, 1080, "drive")})};
    const List v = unrecorded(days);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(str(v[1].asRecord().at("text")),
              "Картата е извън тахографа 2:03 ч без ръчно въведена дейност (друга работа, разположение, почивка)");
    EXPECT_EQ(str(v[0].asRecord().at("text")),
              "Картата е извън тахографа 0:03 ч без ръчно въведена дейност (друга работа, разположение, почивка) — "
              "кратко изваждане, проверете");
    // The end is where the next segment starts: minute 729 is 12:09.
    EXPECT_EQ(v[0].asRecord().at("end"), Value("2024-03-04T12:09:00Z"));
}

TEST(AddUnrecorded, NoDaysNoViolations) {
    // Without days the list must be empty, not null, and the summary must still be there with its
    // zero counts.
    const Record r = timeReportRecord(finalize(AddUnrecorded(TimeReportResult{}, {})));
    EXPECT_EQ(r.at("violations"), Value(List{}));
    EXPECT_EQ(r.at("summary").asRecord().at("bad"), Value(0));
}
