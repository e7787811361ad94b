// Synthetic unit downloads, written, decoded and analysed as the host does:
// a card already inserted when the data begins, driving on after the card is
// pulled, and a card record without a withdrawal followed by later stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/decode.h"
#include "decoder/synth/vu_writer.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"

using namespace kv;

namespace {

// insertion and place write this number and periodsOfCard compares against it, so the lookup works
// only if the number survives encoding and decoding unchanged.
const char kCard[] = "BG00000012345600";

// min counts minutes from midnight, so 360 is 06:00, and an activity lasts until the next change.
// Pass card as false for stretches with no card inserted.
Value change(int min, const char* act, bool card = true) { return Record{{"min", min}, {"act", act}, {"card", card}}; }

Record insertion(const std::string& inserted, const std::string& withdrawn) {
    Record r{{"surname", "ИВАНОВ"},
             {"first_names", "ГЕОРГИ"},
             {"card", Record{{"type", 1}, {"nation", 7}, {"number", kCard}, {"generation", 2}}},
             {"expiry", "2029-01-01T00:00:00Z"},
             {"inserted", inserted},
             {"odometer_in", 1000},
             {"slot", 0}};
    // An empty withdrawn leaves both keys out instead of storing an empty time, which is how a
    // test gets a card record without a withdrawal.
    if (!withdrawn.empty()) {
        r.set("withdrawn", withdrawn);
        r.set("odometer_out", 1300);
    }
    return r;
}

Record place(const std::string& time, bool begin) {
    // The card fields repeat those in insertion, so the place entry and the stay refer to the same
    // card. Type 0 marks a begin entry and 1 an end entry.
    return Record{{"card", Record{{"type", 1}, {"nation", 7}, {"number", kCard}, {"generation", 2}}},
                  {"time", time},
                  {"type", begin ? 0 : 1},
                  {"country", 7},
                  {"odometer", 1000}};
}

struct Day {
    const char* date;
    // The tests fill Day by position, so reordering these three lists would still compile but
    // would feed the data to the wrong keys.
    List iw, changes, places;
};

// Runs the whole chain: description to bytes, bytes to raw record, raw record to analysis. The
// checks inside are EXPECT because ASSERT cannot be used in a function that returns a value, so a
// failed write or decode is reported and the later steps still run.
Record analysedUnit(const std::vector<Day>& days) {
    List list;
    for (const Day& d : days)
        list.emplace_back(Record{{"date", d.date}, {"odometer", 1000}, {"card_iw", d.iw}, {"changes", d.changes},
                                 {"places", d.places}});
    // The download range is the same for every test and covers 4 to 6 March, so keep the days
    // passed in within it.
    const Record description{
        {"generation", 2},
        {"vehicle", Record{{"vin", "WDB00000000000001"}, {"registration", "CB1234AB"}, {"nation", 7}}},
        {"current_time", "2024-03-07T00:00:00Z"},
        {"downloadable_from", "2024-03-04T00:00:00Z"},
        {"downloadable_to", "2024-03-07T00:00:00Z"},
        {"days", std::move(list)},
    };
    std::vector<uint8_t> bytes;
    std::string err;
    EXPECT_TRUE(synth::writeVu(description, bytes, err)) << err;
    Record raw;
    ddd::Log log(false);
    EXPECT_TRUE(ddd::decodeVu(bytes, raw, log));
    return Normalize("vu", raw);
}

std::vector<Record> violationsOf(const Record& s, const std::string& rule) {
    std::vector<Record> out;
    for (const Value& v : orList(get(s, "time_report", "violations")))
        if (str(get(v, "rule")) == rule) out.push_back(v.asRecord());
    return out;
}

std::vector<Record> periodsOfCard(const Record& s) {
    std::vector<Record> out;
    for (const Value& v : orList(s.at("work_periods")))
        if (str(get(v, "card", "number")) == kCard) out.push_back(v.asRecord());
    return out;
}

// Minutes of driving the driver's own analysis counted.
int64_t drivenMinutes(const Record& s) {
    int64_t total = 0;
    // A week whose drive value cannot be read as a number adds zero.
    for (const Value& w : orList(get(s, "time_report", "weeks"))) total += toInt(get(w, "drive")).value_or(0);
    return total;
}

}  // namespace

// Neither case has a begin entry; only the insertion time differs. At 20:00 on 3 March the start
// lies before the first day, so the state is unknown and nothing is fined. At 00:00 on 4 March it
// lies inside the data, so the entry counts as missing and costs one fine of 100.
TEST(VuUnitCases, BeginEntryOfASessionBeforeTheData) {
    struct Case {
        const char* name;
        const char* inserted;
        const char* beginState;
        size_t fines;
    } cases[] = {
        {"card inserted before the first day", "2024-03-03T20:00:00Z", "unknown", 0},
        {"card inserted inside the data", "2024-03-04T00:00:00Z", "missing", 1},
    };
    for (const Case& c : cases) {
        const Record s = analysedUnit({
            {"2024-03-04", {insertion(c.inserted, "2024-03-04T06:00:00Z")},
             {change(0, "drive"), change(240, "work"), change(300, "rest"), change(360, "rest", false)},
             {place("2024-03-04T05:10:00Z", false)}},
            {"2024-03-05", {}, {change(0, "rest", false)}, {}},
        });
        const auto periods = periodsOfCard(s);
        // The size must be asserted before periods[0] is read. A failure here ends the test, so
        // the remaining case is not run.
        ASSERT_EQ(periods.size(), 1u) << c.name;
        EXPECT_EQ(periods[0].at("begin_state"), Value(c.beginState)) << c.name;
        EXPECT_EQ(periods[0].at("end_state"), Value("ok")) << c.name;
        const auto fines = violationsOf(s, "missing_country");
        ASSERT_EQ(fines.size(), c.fines) << c.name;
        if (c.fines) {
            EXPECT_EQ(fines[0].at("fine_bgn"), Value(100)) << c.name;
        }
    }
}

// The card is in from minute 360 to 600, and driving goes on without it until 620. The violation
// therefore starts at the withdrawal, 10:00, and lasts 620 - 600 = 20 minutes.
TEST(VuUnitCases, DrivingOnAfterTheCardIsPulled) {
    const Record s = analysedUnit({
        {"2024-03-04", {insertion("2024-03-04T06:00:00Z", "2024-03-04T10:00:00Z")},
         {change(0, "rest", false), change(360, "drive"), change(600, "drive", false), change(620, "rest", false)},
         {place("2024-03-04T06:00:00Z", true), place("2024-03-04T09:58:00Z", false)}},
        {"2024-03-05", {}, {change(0, "rest", false)}, {}},
    });
    const auto v = violationsOf(s, "drive_without_card");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].at("time"), Value("2024-03-04T10:00:00Z"));
    EXPECT_EQ(v[0].at("actual"), Value(20));
    EXPECT_EQ(v[0].at("severity"), Value("bad"));
    EXPECT_EQ(v[0].at("eu"), Value("VSI"));
}

// Day 1 leaves no withdrawal record; days 2 and 3 are stays of their own.
TEST(VuUnitCases, RecordWithoutWithdrawalDoesNotSwallowLaterStays) {
    // Builds three identical days in which only the first day's withdrawal varies, so any
    // difference between the results comes from that one field.
    auto unit = [](const std::string& firstWithdrawal) {
        std::vector<Day> days;
        const char* dates[] = {"2024-03-04", "2024-03-05", "2024-03-06"};
        for (int i = 0; i < 3; ++i) {
            const std::string d = dates[i];
            days.push_back({dates[i],
                            {insertion(d + "T06:00:00Z", i == 0 ? firstWithdrawal : d + "T16:00:00Z")},
                            {change(0, "rest", false), change(360, "drive"), change(600, "work"),
                             change(660, "rest"), change(960, "rest", false)},
                            {place(d + "T06:00:00Z", true), place(d + "T15:55:00Z", false)}});
        }
        return analysedUnit(days);
    };
    const Record open = unit(""), closed = unit("2024-03-04T16:00:00Z");
    const auto periods = periodsOfCard(open);
    ASSERT_EQ(periods.size(), 3u);
    // Were the open record to run on into the next days, stays would merge and these figures would
    // change. Each day drives from 360 to 600, which is 240 minutes.
    for (const Record& p : periods) {
        EXPECT_EQ(p.at("sessions"), Value(1)) << str(p.at("start"));
        EXPECT_EQ(p.at("drive"), Value(240)) << str(p.at("start"));
    }
    // Pinning the closed unit to 720 minutes first keeps the next comparison from passing with
    // both totals at zero.
    EXPECT_EQ(drivenMinutes(closed), 3 * 240);
    EXPECT_EQ(drivenMinutes(open), drivenMinutes(closed));
    EXPECT_TRUE(violationsOf(open, "drive_without_card").empty());
}
