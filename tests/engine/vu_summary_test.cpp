// The vehicle-unit summary sections on small hand-written decoder outputs.
#include <gtest/gtest.h>

#include "common/json.h"
#include "engine/core/field_decoders.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"
#include "engine/vu/vu_sections.h"
#include "summary_test_util.h"
#include "text_join.h"
#include "timeline_builder.h"  // prints values as JSON in failures

using namespace kv;

namespace {

using kvtest::column;
using kvtest::raw;

// Besides the comparison with an empty string, the tests search this text for a section's title to
// see which section failed.
std::string warningsOf(const Record& s) {
    std::string out;
    for (const auto& w : orList(s.at("warnings"))) out += str(w) + "\n";
    return out;
}

}  // namespace

// ------------------------------------------------------------------ top level

TEST(VuSummary, EmptyDecoderOutput) {
    // Pins the shape of a summary made from nothing: lists are empty but present, and single
    // objects are null. Code that reads a summary can then use these keys without asking whether
    // the section had data.
    Record s = Normalize("vu", Record{});
    EXPECT_EQ(s.at("kind"), Value("vu"));
    EXPECT_EQ(s.at("generation"), Value("неизвестно"));
    EXPECT_EQ(warningsOf(s), "");
    EXPECT_EQ(toJSON(s.at("overview")), R"({"company_locks":[],"controls":[],"verified":false})");
    for (const char* key : {"days", "card_iw", "places", "specific_conditions", "gnss", "borders", "loads", "events",
                            "faults", "overspeed", "time_adjustments", "detailed_speed"}) {
        // The kind is asserted first because asList() on the next line needs a list.
        ASSERT_TRUE(s.at(key).isList()) << key;
        EXPECT_TRUE(s.at(key).asList().empty()) << key;
    }
    // The key exists and holds null. A failed events section differs: it leaves the key out
    // altogether, as FailedSectionLeavesEmptyListsAndNoControl checks.
    EXPECT_TRUE(s.has("overspeed_control"));
    EXPECT_TRUE(s.at("overspeed_control").isNull());
    EXPECT_EQ(toJSON(s.at("technical")),
              R"({"calibrations":[],"cards":[],"identification":null,"power_interruptions":[],"sensor":null})");
    EXPECT_EQ(toJSON(s.at("signatures")), R"({"checked":0,"verified":0})");
}

// An overview counts only if it holds something besides verified: in the second case the
// first-generation block has just that flag, so the result is Gen2 alone. The parts are joined in
// a fixed order with a plus sign between them.
TEST(VuSummary, GenerationJoinsThePresentOverviews) {
    struct Case {
        const char* raw;
        const char* want;
    } cases[] = {
        {R"({"vu_overview_1": {"vehicle_identification_number": "V"}, "vu_overview_2_v2": {"x": 1}})", "Gen1 + Gen2 v2"},
        {R"({"vu_overview_1": {"verified": true}, "vu_overview_2": {"x": 1}})", "Gen2"},
        {R"({"vu_overview_1": {"x": 1}, "vu_overview_2": {"x": 1}, "vu_overview_2_v2": {"x": 1}})",
         "Gen1 + Gen2 + Gen2 v2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Normalize("vu", raw(c.raw)).at("generation"), Value(c.want)) << c.raw;
}

// ------------------------------------------------------------------ overview

namespace {

// Each field sits in a record array, the second-generation shape. The values differ from one
// another, for example C2, L2 and K2 for the three cards and 09:00 against 10:00 for the two
// closing times, so a value taken from the wrong field shows up. The registration number ends in a
// blank on purpose, to be trimmed.
const char* kG2Overview = R"({
  "verified": true,
  "vehicle_identification_number_record_array": {"records": ["WG2VIN00000000002"]},
  "vehicle_registration_identification_record_array": {"records": [
      {"vehicle_registration_nation": 7, "vehicle_registration_number": "CA2222BB "}]},
  "current_date_time_record_array": {"records": ["2024-10-01T10:00:00Z"]},
  "vu_downloadable_period_record_array": {"records": [
      {"min_downloadable_time": "2024-09-01T00:00:00Z", "max_downloadable_time": "2024-10-01T09:00:00Z"}]},
  "card_slots_status_record_array": {"records": [17]},
  "vu_download_activity_data_record_array": {"records": [
      {"downloading_time": "2024-09-15T08:00:00Z", "company_or_workshop_name": "G2 Co",
       "full_card_number_and_generation": {"full_card_number": {"card_type": 4, "card_issuing_member_state": 7,
                                                                "card_number": "C2"}, "generation": 2}}]},
  "vu_company_locks_record_array": {"records": [
      {"lock_in_time": "2024-02-01T00:00:00Z", "company_name": "G2 lock",
       "company_card_number_and_generation": {"full_card_number": {"card_type": 4, "card_number": "L2"}}}]},
  "vu_control_activity_record_array": {"records": [
      {"control_time": "2024-09-20T12:00:00Z", "control_type": 128,
       "control_card_number_and_generation": {"full_card_number": {"card_type": 3, "card_number": "K2"}}}]}
})";

// Wraps the block above in a decoder output, with a first-generation overview in front when g1 is
// not null. The g2key argument files the same block under the version 2 key. The text ends with
// the outer closing brace, which VersionTwoBlockWinsOverVersionOne relies on.
std::string withG2(const char* g1, const char* g2key = "vu_overview_2") {
    const std::string first = g1 ? kvtest::join("\"vu_overview_1\": ", g1, ", ") : std::string();
    return kvtest::join("{", first, "\"", g2key, "\": ", kG2Overview, "}");
}

}  // namespace

TEST(VuOverview, SecondGenerationAlone) {
    Record o = vuOverview(raw(withG2(nullptr).c_str()));
    EXPECT_EQ(o.at("verified"), Value(true));
    EXPECT_EQ(o.at("vin"), Value("WG2VIN00000000002"));
    // The trailing blank is gone and nation 7 is written as BG in brackets.
    EXPECT_EQ(o.at("registration"), Value("CA2222BB (BG)"));
    EXPECT_EQ(o.at("current_time"), Value("2024-10-01T10:00:00Z"));
    EXPECT_EQ(o.at("downloadable_from"), Value("2024-09-01T00:00:00Z"));
    EXPECT_EQ(o.at("downloadable_to"), Value("2024-10-01T09:00:00Z"));
    EXPECT_EQ(o.at("last_download_time"), Value("2024-09-15T08:00:00Z"));
    EXPECT_EQ(get(o, "last_download_card", "number"), Value("C2"));
    EXPECT_EQ(o.at("last_download_by"), Value("G2 Co"));
    // Only the presence of slot data is checked here, not its content.
    EXPECT_TRUE(truthy(o.at("card_slots")));
    EXPECT_EQ(column(o.at("company_locks"), "company"), "G2 lock");
    EXPECT_EQ(get(o, "company_locks", 0, "card", "number"), Value("L2"));
    // A control whose card comes only with its generation still has it.
    EXPECT_EQ(get(o, "controls", 0, "card", "number"), Value("K2"));
    EXPECT_EQ(get(o, "controls", 0, "time"), Value("2024-09-20T12:00:00Z"));
}

// Single values are chosen field by field, so one overview can mix both generations, while the
// company locks of both are put in one list.
TEST(VuOverview, FirstGenerationFirstSecondFillsTheGaps) {
    struct Case {
        const char* name;
        const char* g1;
        const char* vin;
        const char* registration;
        const char* lastBy;
        const char* locks;
    } cases[] = {
        {"blank first-generation VIN and registration",
         R"({"verified": false, "vehicle_identification_number": "  ", "current_date_time": "2024-10-02T00:00:00Z"})",
         "WG2VIN00000000002", "CA2222BB (BG)", "G2 Co", "G2 lock"},
        {"first-generation values kept",
         R"({"vehicle_identification_number": " WG1VIN ",
             "vehicle_registration_identification": {"vehicle_registration_nation": 0, "vehicle_registration_number": "G1REG"},
             "vu_download_activity_data": {"downloading_time": "2024-09-10T00:00:00Z", "company_or_workshop_name": "G1 Co"},
             "vu_company_locks_data": {"vu_company_locks_records": [
                 {"lock_in_time": "2024-01-01T00:00:00Z", "company_name": "G1 lock"},
                 {"lock_in_time": null, "company_name": "no lock-in"}]}})",
         "WG1VIN", "G1REG", "G1 Co", "G1 lock,G2 lock"},
    };
    for (const auto& c : cases) {
        Record o = vuOverview(raw(withG2(c.g1).c_str()));
        EXPECT_EQ(o.at("vin"), Value(c.vin)) << c.name;
        EXPECT_EQ(o.at("registration"), Value(c.registration)) << c.name;
        EXPECT_EQ(o.at("last_download_by"), Value(c.lastBy)) << c.name;
        EXPECT_EQ(column(o.at("company_locks"), "company"), c.locks) << c.name;
        // verified comes from the first-generation block when there is one.
        EXPECT_EQ(o.at("verified"), Value(false)) << c.name;
    }
}

TEST(VuOverview, VersionTwoBlockWinsOverVersionOne) {
    std::string text = withG2(nullptr, "vu_overview_2_v2");
    // Replaces the outer closing brace with a comma, so that the version 1 block can be appended;
    // the text added next closes the object again.
    text.back() = ',';
    text += R"("vu_overview_2": {"vehicle_identification_number_record_array": {"records": ["OTHER"]}}})";
    Record o = vuOverview(raw(text.c_str()));
    EXPECT_EQ(o.at("vin"), Value("WG2VIN00000000002"));
}

// Separates two outcomes for absent data: the VIN keeps its key with an empty string, while the
// download and time keys are left out. A null records value is treated like an empty array.
TEST(VuOverview, EmptyArraysLeaveKeysOut) {
    Record o = vuOverview(raw(R"({"vu_overview_2": {
        "vehicle_identification_number_record_array": {"records": []},
        "vehicle_registration_identification_record_array": {"records": [
            {"vehicle_registration_nation": 7, "vehicle_registration_number": "CB1"}]},
        "vu_download_activity_data_record_array": {"records": null}}})"));
    EXPECT_EQ(o.at("vin"), Value(""));
    EXPECT_EQ(o.at("registration"), Value("CB1 (BG)"));
    for (const char* key : {"last_download_time", "last_download_card", "last_download_by", "current_time"})
        EXPECT_FALSE(o.has(key)) << key;
}

TEST(VuOverview, RegistrationNumberArrayAsLastResort) {
    // This array carries no nation, so the number stands alone, with the blanks on both sides
    // removed.
    Record o = vuOverview(raw(R"({"vu_overview_2": {
        "vehicle_registration_number_record_array": {"records": ["  PB7777 "]}, "x": 1}})"));
    EXPECT_EQ(o.at("registration"), Value("PB7777"));
}

TEST(VuOverview, BadCardFailsTheSectionOnly) {
    // The number 5 stands where a card record is expected, which makes the overview section fail.
    // Its keys collapse to an empty object and a warning carries the section's title, while the
    // day of the second-generation block still comes through.
    Record s = Normalize("vu", raw(R"({"vu_overview_1": {
        "vu_download_activity_data": {"full_card_number": {"full_card_number": 5}}},
        "vu_activities_2": [{"date_of_day_downloaded_record_array": {"records": ["2024-03-04T00:00:00Z"]}}]})"));
    EXPECT_EQ(toJSON(s.at("overview")), "{}");
    EXPECT_NE(warningsOf(s).find("„Обзор“"), std::string::npos) << warningsOf(s);
    EXPECT_EQ(orList(s.at("days")).size(), 1u);
}

// --------------------------------------------------------------- activities

namespace {

// A second-generation day block with the given card sessions and changes.
std::string g2Day(const char* date, const char* iw = "[]", const char* changes = "[]", const char* places = "[]") {
    // Every argument after the date is a JSON array given as text and is pasted in unchanged. The
    // last character closes the day block itself, so a test can remove it and append more arrays.
    return std::string(R"({"verified": true, "date_of_day_downloaded_record_array": {"records": [")") + date +
           R"("]}, "odometer_value_midnight_record_array": {"records": [1000.0]}, "vu_card_iw_record_array": {"records": )" +
           iw + R"(}, "vu_activity_daily_record_array": {"records": )" + changes +
           R"(}, "vu_place_daily_work_period_record_array": {"records": )" + places + "}}";
}

// inserted is a bare time that gets its quotes here, but withdrawn and odoOut are raw JSON: pass
// null, a number, or a string with its own quotes. Holder, card type and the odometer at insertion
// are the same for each session, so tests differ only in what they pass.
std::string session(const char* number, const char* inserted, const char* withdrawn, int slot = 0,
                    const char* odoOut = "null") {
    // snprintf stops at the buffer's end, and the fixed text already takes up much of it. Much
    // longer arguments would leave cut-off JSON, so enlarge the buffer along with them.
    char buf[640];
    std::snprintf(buf, sizeof buf,
                  R"({"card_holder_name": {"holder_surname": "Petrov", "holder_first_names": "Ivan"},
                      "full_card_number_and_generation": {"full_card_number": {"card_type": 1,
                          "card_issuing_member_state": 7, "card_number": "%s"}, "generation": 2},
                      "card_insertion_time": "%s", "card_withdrawal_time": %s, "card_slot_number": %d,
                      "vehicle_odometer_value_at_insertion": 500.0, "vehicle_odometer_value_at_withdrawal": %s})",
                  number, inserted, withdrawn, slot, odoOut);
    return buf;
}

// Both arguments are whole JSON arrays of day blocks; use [] for a generation without days.
Record unit(const std::string& activities1, const std::string& activities2) {
    return raw((std::string(R"({"vu_activities_1": )") + activities1 + R"(, "vu_activities_2": )" + activities2 + "}")
                   .c_str());
}

using kvtest::jsonList;

}  // namespace

TEST(VuActivities, DayRecordsOfBothShapes) {
    // Changes carry the minute of the day and hold until the next change in the same slot. The
    // driver rests from 0 to 480, drives to 600 and rests to 1440, so 120 minutes of driving and
    // 480 + 840 = 1320 of rest. The co-driver's single change at 0 fills all 1440 minutes.
    const std::string g1 = R"([{"time_real": "2024-03-05T00:00:00Z", "odometer_value_midnight": 1200.0, "verified": false,
        "vu_activity_daily_data": {"activity_change_info": [
            {"minutes": 0, "work_type": 0, "driver": true, "card_present": false},
            {"minutes": 0, "work_type": 1, "driver": false, "card_present": false},
            {"minutes": 480, "work_type": 3, "driver": true, "card_present": true},
            {"minutes": 600, "work_type": 0, "driver": true, "card_present": true}]}}])";
    const std::string g2 = jsonList({g2Day("2024-03-05T00:00:00Z"), g2Day("2024-03-04T00:00:00Z")});
    Record s = Normalize("vu", unit(g1, g2));
    ASSERT_EQ(warningsOf(s), "");
    // The same date from both shapes gives two days; days ascend by date.
    EXPECT_EQ(column(s.at("days"), "date"), "2024-03-04,2024-03-05,2024-03-05");
    // On equal dates the first-generation day comes first. Index 1 is therefore the block with
    // odometer 1200 and verified false, and index 2 the second-generation one.
    const Value& d = get(s, "days", 1);
    EXPECT_EQ(get(d, "odometer_midnight"), Value(1200));
    // The decoder writes 1200.0; whole numbers become integers in the summary, and this check pins
    // the kind as well as the value.
    EXPECT_TRUE(get(d, "odometer_midnight").isInt());
    EXPECT_EQ(get(d, "verified"), Value(false));
    EXPECT_EQ(toJSON(get(d, "totals")), R"({"avail":0,"drive":120,"rest":1320,"work":0})");
    EXPECT_EQ(toJSON(get(d, "totals_codriver")), R"({"avail":1440,"drive":0,"rest":0,"work":0})");
    // The driver's three segments come before the co-driver's one, although the co-driver's change
    // is second in the input.
    EXPECT_EQ(column(get(d, "segments"), "slot"), "driver,driver,driver,codriver");
    EXPECT_TRUE(get(d, "segments", 0, "crew_codriver").isNull());
    EXPECT_EQ(get(s, "days", 2, "verified"), Value(true));
}

// One session in full, with the slot set to 1. The name is put together with the first names
// before the surname, and whole odometer readings lose their decimals.
TEST(VuActivities, CardSessionRecord) {
    const std::string sessions =
        jsonList({session("BG1", "2024-03-04T06:00:00Z", "\"2024-03-04T18:00:00Z\"", 1, "900.0")});
    Record raw1 = unit("[]", jsonList({g2Day("2024-03-04T00:00:00Z", sessions.c_str())}));
    Record s = Normalize("vu", raw1);
    const Value& iw = get(s, "card_iw", 0);
    EXPECT_EQ(get(iw, "name"), Value("Ivan Petrov"));
    EXPECT_EQ(get(iw, "card", "number"), Value("BG1"));
    EXPECT_EQ(get(iw, "card", "generation"), Value(2));
    EXPECT_EQ(get(iw, "slot"), Value("Помощник"));
    EXPECT_EQ(get(iw, "inserted"), Value("2024-03-04T06:00:00Z"));
    EXPECT_EQ(get(iw, "withdrawn"), Value("2024-03-04T18:00:00Z"));
    EXPECT_EQ(get(iw, "odometer_in"), Value(500));
    EXPECT_EQ(get(iw, "odometer_out"), Value(900));
    // The session has no manual entry field, and that reads as false rather than null.
    EXPECT_EQ(get(iw, "manual_input"), Value(false));
}

// Only 1, or a JSON true, means the co-driver's slot. Other values, here 0, 2 and null, fall back
// to the driver's, so a session always gets a label.
TEST(VuActivities, SlotLabels) {
    struct Case {
        const char* slotJson;
        const char* want;
    } cases[] = {{"1.0", "Помощник"}, {"0.0", "Шофьор"}, {"2.0", "Шофьор"}, {"null", "Шофьор"}, {"true", "Помощник"}};
    for (const auto& c : cases) {
        std::string iw = std::string(R"([{"card_insertion_time": "2024-03-04T06:00:00Z", "card_slot_number": )") +
                         c.slotJson + "}]";
        Record s = Normalize("vu", unit("[]", jsonList({g2Day("2024-03-04T00:00:00Z", iw.c_str())})));
        EXPECT_EQ(get(s, "card_iw", 0, "slot"), Value(c.want)) << c.slotJson;
    }
}

// The two day blocks report the same card, slot and insertion time, which must give one session.
// The fields are merged one by one: the latest withdrawal wins, while the odometer keeps the first
// value that is not null.
TEST(VuActivities, DuplicateInsertionRecords) {
    struct Case {
        const char* name;
        std::string first, second;
        const char* withdrawn;
        // Can come from a different copy than the withdrawal: in the third case 12:00 is taken
        // from the second copy, but 900 stays from the first.
        Value odometerOut;
    } cases[] = {
        {"open copy then closed copy", session("BG1", "2024-03-04T06:00:00Z", "null"),
         session("BG1", "2024-03-04T06:00:00Z", "\"2024-03-05T10:00:00Z\"", 0, "900.0"), "2024-03-05T10:00:00Z",
         Value(900)},
        {"closed copy then open copy", session("BG1", "2024-03-04T06:00:00Z", "\"2024-03-05T10:00:00Z\"", 0, "900.0"),
         session("BG1", "2024-03-04T06:00:00Z", "null"), "2024-03-05T10:00:00Z", Value(900)},
        {"later withdrawal wins, first odometer stays",
         session("BG1", "2024-03-04T06:00:00Z", "\"2024-03-05T10:00:00Z\"", 0, "900.0"),
         session("BG1", "2024-03-04T06:00:00Z", "\"2024-03-05T12:00:00Z\"", 0, "950.0"), "2024-03-05T12:00:00Z",
         Value(900)},
        {"earlier withdrawal seen later", session("BG1", "2024-03-04T06:00:00Z", "\"2024-03-05T12:00:00Z\"", 0, "950.0"),
         session("BG1", "2024-03-04T06:00:00Z", "\"2024-03-05T10:00:00Z\"", 0, "900.0"), "2024-03-05T12:00:00Z",
         Value(950)},
    };
    for (const auto& c : cases) {
        const std::string days = jsonList({g2Day("2024-03-04T00:00:00Z", jsonList({c.first}).c_str()),
                                           g2Day("2024-03-05T00:00:00Z", jsonList({c.second}).c_str())});
        Record s = Normalize("vu", unit("[]", days));
        // One entry proves the merge; the checks after it read index 0.
        ASSERT_EQ(orList(s.at("card_iw")).size(), 1u) << c.name;
        EXPECT_EQ(get(s, "card_iw", 0, "withdrawn"), Value(c.withdrawn)) << c.name;
        EXPECT_EQ(get(s, "card_iw", 0, "odometer_out"), c.odometerOut) << c.name;
    }
}

// The second, third and fourth sessions each differ from the first in one part only: slot,
// insertion time or card number. None may be merged away, so four remain.
TEST(VuActivities, DistinctSessionsStayAndSortNewestFirst) {
    // Another slot or another insertion time is another session.
    const std::string iw =
        jsonList({session("BG1", "2024-03-04T06:00:00Z", "null"), session("BG1", "2024-03-04T06:00:00Z", "null", 1),
                  session("BG1", "2024-03-04T09:00:00Z", "null"), session("BG2", "2024-03-04T06:00:00Z", "null")});
    Record s = Normalize("vu", unit("[]", jsonList({g2Day("2024-03-04T00:00:00Z", iw.c_str())})));
    // Three sessions share 06:00, so this shows that 09:00 comes first but not how equal times are
    // ordered.
    EXPECT_EQ(column(s.at("card_iw"), "inserted"),
              "2024-03-04T09:00:00Z,2024-03-04T06:00:00Z,2024-03-04T06:00:00Z,2024-03-04T06:00:00Z");
}

// The session and the place entry have readable times of their own, yet both go with the block,
// because the block's date decides whether it is read at all. This happens without a warning.
TEST(VuActivities, UnreadableDateDropsTheWholeBlock) {
    const std::string iw = jsonList({session("BG1", "2024-03-04T06:00:00Z", "null")});
    const std::string places = R"([{"place_auth_record": {"entry_time": "2024-03-04T06:00:00Z", "entry_type_daily_work_period": 0}}])";
    Record s = Normalize("vu", unit("[]", jsonList({g2Day("not a date", iw.c_str(), "[]", places.c_str())})));
    EXPECT_EQ(warningsOf(s), "");
    EXPECT_TRUE(orList(s.at("days")).empty());
    EXPECT_TRUE(orList(s.at("card_iw")).empty());
    EXPECT_TRUE(orList(s.at("places")).empty());
}

TEST(VuActivities, PlaceEntries) {
    // Three entries that differ in one respect each: the first is complete, the second has no card
    // or position, and the third has no time and is dropped.
    const std::string places = R"([
        {"full_card_number_and_generation": {"full_card_number": {"card_type": 1, "card_number": "BG1"}},
         "place_auth_record": {"entry_time": "2024-03-04T06:00:00Z", "entry_type_daily_work_period": 2,
             "daily_work_period_country": 7, "daily_work_period_region": 0, "vehicle_odometer_value": 1000.0,
             "entry_gnss_place_auth_record": {"geo_coordinates": {"latitude": 42.5, "longitude": 23.25}}}},
        {"place_auth_record": {"entry_time": "2024-03-04T18:00:00Z", "entry_type_daily_work_period": 1,
             "daily_work_period_country": 7}},
        {"place_auth_record": {"entry_time": null}}])";
    const std::string g1 = R"([{"time_real": "2024-03-03T00:00:00Z", "vu_place_daily_work_period_data": {
        "vu_place_daily_work_period_records": [{"full_card_number": {"card_type": 1, "card_number": "BG9"},
            "place_record": {"entry_time": "2024-03-03T07:00:00Z", "entry_type_daily_work_period": 0,
                             "daily_work_period_country": 60}}]}}])";
    Record s = Normalize("vu", unit(g1, jsonList({g2Day("2024-03-04T00:00:00Z", "[]", "[]", places.c_str())})));
    EXPECT_EQ(column(s.at("places"), "time"), "2024-03-04T18:00:00Z,2024-03-04T06:00:00Z,2024-03-03T07:00:00Z");
    // Types 2 and 0 are both begin entries and type 1 is an end entry. The order is newest first,
    // with the blocks of both generations sorted together.
    EXPECT_EQ(column(s.at("places"), "is_begin"), "False,True,True");
    const Value& p = get(s, "places", 1);
    EXPECT_EQ(get(p, "card", "number"), Value("BG1"));
    EXPECT_EQ(get(p, "country"), Value("BG"));
    // Region 0 stands for no region, so it becomes null instead of a code.
    EXPECT_TRUE(get(p, "region").isNull());
    EXPECT_EQ(toJSON(get(p, "gps")), R"({"lat":42.5,"lon":23.25})");
    EXPECT_TRUE(get(s, "places", 0, "card").isNull());
    // Country 60 has no name to show, so its code is written in hexadecimal: 60 = 3 x 16 + 12,
    // which gives 0x3C.
    EXPECT_EQ(get(s, "places", 2, "country"), Value("0x3C"));
    EXPECT_EQ(get(s, "places", 2, "card", "number"), Value("BG9"));
}

TEST(VuActivities, ConditionsPositionsCrossingsLoads) {
    std::string day = g2Day("2024-03-04T00:00:00Z");
    // Takes off the brace that closes the day block; the text appended next adds four more arrays
    // and closes it again.
    day.pop_back();
    // Each array pairs one usable record with one that has no time: an empty string, a null, an
    // absent position record and an empty object. All four of these must be dropped, which is why
    // each column below has a single value.
    day += R"(, "vu_specific_condition_record_array": {"records": [
          {"entry_time": "2024-03-04T08:00:00Z", "specific_condition_type": 3.0}, {"entry_time": ""}]},
        "vu_gnss_ad_record_array": {"records": [{"time_stamp": "2024-03-04T09:00:00Z", "vehicle_odometer_value": 5.0,
          "gnss_place_auth_record": {"geo_coordinates": {"latitude": 1.5, "longitude": 2.5}}}, {"time_stamp": null}]},
        "vu_border_crossing_record_array": {"records": [{"country_left": 7, "country_entered": 34,
          "gnss_place_auth_record": {"time_stamp": "2024-03-04T10:00:00Z"}}, {"country_left": 7}]},
        "vu_load_unload_record_array": {"records": [{"time_stamp": "2024-03-04T11:00:00Z", "operation_type": 1}, {}]}})";
    Record s = Normalize("vu", unit("[]", "[" + day + "]"));
    EXPECT_EQ(column(s.at("specific_conditions"), "code"), "3");
    EXPECT_EQ(column(s.at("gnss"), "odometer"), "5");
    EXPECT_EQ(toJSON(get(s, "gnss", 0, "gps")), R"({"lat":1.5,"lon":2.5})");
    // A border crossing has no time of its own here; it is taken from the position record inside
    // it.
    EXPECT_EQ(column(s.at("borders"), "time"), "2024-03-04T10:00:00Z");
    EXPECT_EQ(get(s, "borders", 0, "left"), Value("BG"));
    EXPECT_EQ(column(s.at("loads"), "time"), "2024-03-04T11:00:00Z");
}

// A failure in the middle of the section must not throw away the blocks read before it. The
// summary keeps the first block's session and gets a warning for the rest.
TEST(VuActivities, FailureKeepsWhatWasCollected) {
    // The second block holds a card session whose card number is not a record.
    const std::string bad = R"([{"card_insertion_time": "2024-03-05T06:00:00Z", "full_card_number": {"full_card_number": 1}}])";
    const std::string iw = jsonList({session("BG1", "2024-03-04T06:00:00Z", "null")});
    const std::string days =
        jsonList({g2Day("2024-03-04T00:00:00Z", iw.c_str()), g2Day("2024-03-05T00:00:00Z", bad.c_str())});
    Record s = Normalize("vu", unit("[]", days));
    EXPECT_NE(warningsOf(s).find("„Дейности“"), std::string::npos) << warningsOf(s);
    // The warning must name the field at fault, not just the section, so that the bad input can be
    // found.
    EXPECT_NE(warningsOf(s).find("full_card_number is not an object"), std::string::npos) << warningsOf(s);
    // The failing block's own date is still listed: a day stays even when its card sessions cannot
    // be read.
    EXPECT_EQ(column(s.at("days"), "date"), "2024-03-04,2024-03-05");
    EXPECT_EQ(column(s.at("card_iw"), "inserted"), "2024-03-04T06:00:00Z");
    for (const char* key : {"places", "specific_conditions", "gnss", "borders", "loads"})
        EXPECT_TRUE(s.at(key).isList()) << key;
}

// ------------------------------------------------------------ events, faults

TEST(VuEvents, RecordsCardsAndOrder) {
    // Both generations feed the same lists, which are ordered newest first. Records without a
    // begin time are dropped, as the event with the empty string shows.
    Record r = vuEventsAndFaults(raw(R"({
      "vu_events_and_faults_1": [{"vu_fault_data": {"vu_fault_records": [
            {"fault_type": 49.0, "fault_record_purpose": 1, "fault_begin_time": "2024-03-01T00:00:00Z"}]},
          "vu_event_data": {"vu_event_records": [
            {"event_type": 145.0, "event_begin_time": "2024-03-02T00:00:00Z", "similar_events_number": 2.0,
             "card_number_driver_slot_begin": {"card_type": 1, "card_number": "BG1"},
             "card_number_codriver_slot_begin": {"card_type": 1, "card_number": "BG2"}},
            {"event_type": 1.0, "event_begin_time": ""}]},
          "vu_over_speeding_control_data": {"number_of_overspeed_since": 3.0}}],
      "vu_events_and_faults_2": [{"vu_event_record_array": {"records": [
            {"event_type": 5.0, "event_begin_time": "2024-03-03T00:00:00Z", "event_end_time": null,
             "card_number_driver_slot_begin": {"card_type": 1, "card_number": "BG3"},
             "card_number_and_gen_driver_slot_begin": {"full_card_number": {"card_type": 1, "card_number": "BG3"}, "generation": 2}}]},
          "vu_over_speeding_event_record_array": {"records": [
            {"event_begin_time": "2024-03-03T10:00:00Z", "max_speed_value": 101.0, "average_speed_value": 95.5}]},
          "vu_time_adjustment_record_array": {"records": [
            {"new_time_value": "2024-03-04T00:00:00Z", "workshop_name": "W"},
            {"old_time_value": "2024-03-05T00:00:00Z", "new_time_value": "2024-03-02T00:00:00Z"},
            {"old_time_value": null, "new_time_value": ""}]},
          "vu_over_speeding_control_data_record_array": {"records": [{"number_of_overspeed_since": 7.0}]}}]})"));
    EXPECT_EQ(column(r.at("events"), "begin"), "2024-03-03T00:00:00Z,2024-03-02T00:00:00Z");
    const Value& e91 = get(r, "events", 1);
    EXPECT_EQ(get(e91, "code"), Value(145));
    // The code 145 is 0x91 in hexadecimal, 9 x 16 + 1, and the name quotes it that way.
    EXPECT_EQ(get(e91, "name"), Value("Специфично за производителя (0x91)"));
    EXPECT_EQ(get(e91, "similar"), Value(2));
    // The cards of both slots are gathered in one list, the driver's before the co-driver's.
    EXPECT_EQ(column(get(e91, "cards"), "number"), "BG1,BG2");
    // The same card under both keys of the driver slot is listed once.
    EXPECT_EQ(column(get(r, "events", 0, "cards"), "number"), "BG3");
    EXPECT_TRUE(get(r, "events", 0, "end").isNull());
    // An event whose end is null keeps the key, so a reader can tell an unknown end without
    // testing for the key first.
    EXPECT_TRUE(get(r, "events", 0).asRecord().has("end"));
    EXPECT_EQ(column(r.at("faults"), "code"), "49");
    EXPECT_EQ(get(r, "overspeed", 0, "max_speed"), Value(101));
    EXPECT_EQ(get(r, "overspeed", 0, "avg_speed"), Value(95.5));
    // A time adjustment with only its new time is kept and sorts by it.
    EXPECT_EQ(column(r.at("time_adjustments"), "new"), "2024-03-04T00:00:00Z,2024-03-02T00:00:00Z");
    // Both generations report a count, 3 and 7; the second generation's is the one kept.
    EXPECT_EQ(toJSON(r.at("overspeed_control")), R"({"number_of_overspeed_since":7})");
}

// The first generation nests its records under event data, the second puts them in a record array,
// and both must end up with the same fields. The record with a speed of 150 but no begin time is
// left out.
TEST(VuEvents, OverSpeedingRecordsInBothShapes) {
    Record r = vuEventsAndFaults(raw(R"({
      "vu_events_and_faults_1": [{"vu_fault_data": {},
          "vu_over_speeding_event_data": {"vu_over_speeding_event_records": [
            {"event_type": 7.0, "event_record_purpose": 1.0, "event_begin_time": "2024-03-01T10:00:00Z",
             "event_end_time": "2024-03-01T10:05:00Z", "max_speed_value": 112.0, "average_speed_value": 98.0,
             "similar_events_number": 3.0, "card_number_driver_slot_begin": {"card_type": 1, "card_number": "BG1"}},
            {"event_begin_time": null, "max_speed_value": 150.0}]},
          "vu_over_speeding_control_data": {"last_overspeed_control_time": null, "number_of_overspeed_since": 0}}],
      "vu_events_and_faults_2_v2": [{
          "vu_over_speeding_event_record_array": {"records": [
            {"event_begin_time": "2024-03-02T10:00:00Z", "max_speed_value": 95.0,
             "card_number_and_gen_driver_slot_begin": {"full_card_number": {"card_type": 1, "card_number": "BG2"}}}]},
          "vu_over_speeding_control_data_record_array": {"records": []}}]})"));
    EXPECT_EQ(column(r.at("overspeed"), "begin"), "2024-03-02T10:00:00Z,2024-03-01T10:00:00Z");
    const Value& o = get(r, "overspeed", 1);
    EXPECT_EQ(get(o, "end"), Value("2024-03-01T10:05:00Z"));
    EXPECT_EQ(get(o, "max_speed"), Value(112));
    EXPECT_EQ(get(o, "avg_speed"), Value(98));
    // 98.0 must come out as an integer, whereas the 95.5 of the test above keeps its fraction.
    EXPECT_TRUE(get(o, "avg_speed").isInt());
    EXPECT_EQ(get(o, "similar"), Value(3));
    EXPECT_EQ(column(get(o, "cards"), "number"), "BG1");
    EXPECT_NE(get(o, "purpose"), Value("1"));  // a table text, not the raw code
    // Here the card comes only under the key with the generation, one level deeper, and is found
    // there.
    EXPECT_EQ(column(get(r, "overspeed", 0, "cards"), "number"), "BG2");
    // Control data of zeros only counts as none.
    EXPECT_TRUE(r.at("overspeed_control").isNull());
}

// A card number given as text instead of a record fails the section. What the section would have
// collected is replaced by empty lists, so pages that loop over them keep working, and the control
// key is not set at all.
TEST(VuEvents, FailedSectionLeavesEmptyListsAndNoControl) {
    Record s = Normalize("vu", raw(R"({"vu_events_and_faults_2": [{"vu_event_record_array": {"records": [
        {"event_begin_time": "2024-03-01T00:00:00Z", "card_number_driver_slot_begin": {"full_card_number": "x"}}]}}]})"));
    EXPECT_NE(warningsOf(s).find("„Събития и неизправности“"), std::string::npos) << warningsOf(s);
    for (const char* key : {"events", "faults", "overspeed", "time_adjustments"}) {
        ASSERT_TRUE(s.at(key).isList()) << key;
        EXPECT_TRUE(s.at(key).asList().empty()) << key;
    }
    EXPECT_FALSE(s.has("overspeed_control"));
}

// ------------------------------------------------------------ technical data

TEST(VuTechnical, IdentificationSensorAndCalibrations) {
    // The first generation supplies the identification and the sensor, although the second has
    // both, while the calibrations of the two are put in one list. Part numbers, versions and tyre
    // sizes may come as lists of character codes or as plain text.
    Record t = vuTechnical(raw(R"({
      "vu_technical_data_1": [{
          "vu_identification": {"vu_manufacturer_name": "M1", "vu_part_number": [80, 78, 32],
              "vu_serial_number": {"serial_number": 123.0},
              "vu_software_identification": {"vu_software_version": [49, 46, 48, 32], "vu_soft_installation_date": "2020-01-01T00:00:00Z"}},
          "sensor_paired": {"sensor_serial_number": {"serial_number": 9.0}, "sensor_approval_number": [65, 66],
              "sensor_pairing_date_first": "2020-02-01T00:00:00Z"},
          "vu_calibration_data": {"vu_calibration_records": []},
          "vu_calibration_record_array": {"records": [
              {"calibration_purpose": 3.0, "tyre_size": [50, 50, 53, 32, 32], "vehicle_identification_number": " VIN1 "},
              {"calibration_purpose": 9.0, "tyre_size": [0, 171]},
              {"calibration_purpose": 144.0, "tyre_size": " 315/80 R22.5 ", "w_vehicle_characteristic_constant": 8000.0},
              {"calibration_purpose": "x"}]}}],
      "vu_technical_data_2": [{"vu_identification_record_array": {"records": [{"vu_manufacturer_name": "M2"}]},
          "vu_sensor_paired_record_array": {"records": [{"sensor_pairing_date": "2021-01-01T00:00:00Z"}]},
          "vu_calibration_record_array": {"records": [{"calibration_purpose": 1.0}]},
          "vu_card_record_array": {"records": [{"card_number_and_generation_information":
               {"full_card_number": {"card_type": 1, "card_issuing_member_state": 7, "card_number": " 123 "}, "generation": 2.0},
               "card_stucture_version": [2.0, 0.0], "count": 2.0}]},
          "vu_power_supply_interruption_record_array": {"records": [{"event_begin_time": "2024-01-01T00:00:00Z"}]}}]})"));
    EXPECT_EQ(get(t, "identification", "manufacturer"), Value("M1"));
    // A list of character codes is read as text, and the blank at its end is cut off.
    EXPECT_EQ(get(t, "identification", "part_number"), Value("PN"));
    EXPECT_EQ(get(t, "identification", "serial_number"), Value(123));
    EXPECT_EQ(get(t, "identification", "software_version"), Value("1.0"));
    EXPECT_EQ(get(t, "identification", "software_installed"), Value("2020-01-01T00:00:00Z"));
    EXPECT_EQ(get(t, "sensor", "serial_number"), Value(9));
    EXPECT_EQ(get(t, "sensor", "approval_number"), Value("AB"));
    EXPECT_EQ(get(t, "sensor", "pairing_date"), Value("2020-02-01T00:00:00Z"));
    // The empty first-generation calibration list gives way to the record array.
    EXPECT_EQ(column(t.at("calibrations"), "purpose"),
              "Инсталиране,9,Специфично за производителя (0x90),x,Активиране");
    // Trailing blanks are removed from both forms of the size. Codes that are not readable text
    // are shown as hexadecimal, here 00ab, and an absent size is null.
    EXPECT_EQ(column(t.at("calibrations"), "tyre"), "225,00ab,315/80 R22.5,None,None");
    EXPECT_EQ(get(t, "calibrations", 0, "vin"), Value("VIN1"));
    // An absent VIN becomes an empty string, while an absent tyre size is null.
    EXPECT_EQ(get(t, "calibrations", 1, "vin"), Value(""));
    EXPECT_EQ(get(t, "calibrations", 2, "w"), Value(8000));
    const Value& card = get(t, "cards", 0);
    // The nested card number and its generation are flattened into one card record, with the
    // number trimmed and the nation turned into its letters.
    EXPECT_EQ(get(card, "card_number_and_generation_information", "number"), Value("123"));
    EXPECT_EQ(get(card, "card_number_and_generation_information", "nation"), Value("BG"));
    EXPECT_EQ(get(card, "card_number_and_generation_information", "generation"), Value(2));
    EXPECT_TRUE(get(card, "count").isInt());
    // Whole numbers inside a list become integers too, not just those directly under a key.
    EXPECT_EQ(toJSON(get(card, "card_stucture_version")), "[2,0]");
    EXPECT_EQ(toJSON(t.at("power_interruptions")), R"([{"begin":"2024-01-01T00:00:00Z","end":null}])");
}

// With no first-generation block the identification comes from the version 2 data, including
// fields such as the map version. No sensor record is given, so sensor is null rather than an
// empty object.
TEST(VuTechnical, SecondGenerationAloneFillsIdentification) {
    Record t = vuTechnical(raw(R"({"vu_technical_data_2_v2": [{"vu_identification_record_array": {"records": [
        {"vu_manufacturer_name": "M2", "vu_generation": 2.0, "vu_digital_map_version": [49, 50]}]}}]})"));
    EXPECT_EQ(get(t, "identification", "manufacturer"), Value("M2"));
    EXPECT_EQ(get(t, "identification", "generation"), Value(2));
    EXPECT_EQ(get(t, "identification", "digital_map_version"), Value("12"));
    EXPECT_TRUE(t.at("sensor").isNull());
}

// ------------------------------------------------------------ detailed speed

TEST(VuSpeed, BlocksKeptAndOrdered) {
    // Five blocks go in and two come out. The one without speeds and the one with an unreadable
    // time are dropped, and the block under the version 2 key does not appear either. The rest run
    // oldest first, unlike the events, so the 09:00 block of the second generation precedes the
    // 10:00 one.
    List speed = vuDetailedSpeed(raw(R"({
      "vu_detailed_speed_1": [{"vu_detailed_speed_data": {"vu_detailed_speed_blocks": [
          {"speed_block_begin_date": "2024-03-04T10:00:00Z", "speeds_per_second": [87.0, 87.5]},
          {"speed_block_begin_date": "2024-03-04T11:00:00Z", "speeds_per_second": []},
          {"speed_block_begin_date": "yesterday", "speeds_per_second": [1.0]}]}}],
      "vu_detailed_speed_2": [{"vu_detailed_speed_block_record_array": {"records": [
          {"speed_block_begin_date": "2024-03-04T09:00:00Z", "speeds_per_second": [50.0]}]}}],
      "vu_detailed_speed_2_v2": [{"vu_detailed_speed_block_record_array": {"records": [
          {"speed_block_begin_date": "2024-03-04T08:00:00Z", "speeds_per_second": [1.0]}]}}]})"));
    // Moved into a Value because column and get walk a Value; speed must not be used after this.
    const Value all(std::move(speed));
    EXPECT_EQ(column(all, "begin"), "2024-03-04T09:00:00Z,2024-03-04T10:00:00Z");
    const Value& s = get(all, 1, "speeds");
    // 87.0 becomes an integer and 87.5 stays as it is, within the same list.
    EXPECT_TRUE(get(s, 0).isInt());
    EXPECT_EQ(get(s, 0), Value(87));
    EXPECT_EQ(get(s, 1), Value(87.5));
}

// Speeds are stored compactly only if all values of a block are whole numbers from 0 to 255; one
// value outside that range keeps the entire block as a list. The JSON must look the same for both
// forms, so readers of the output cannot tell them apart.
TEST(VuSpeed, WholeSpeedsHeldOneByteEachAndWrittenAsBefore) {
    const char* text = R"({"vu_detailed_speed_2": [{"vu_detailed_speed_block_record_array": {"records": [
          {"speed_block_begin_date": "2024-03-04T10:00:00Z", "speeds_per_second": [0, 87, 255]},
          {"speed_block_begin_date": "2024-03-04T09:00:00Z", "speeds_per_second": [50, 300]},
          {"speed_block_begin_date": "2024-03-04T08:00:00Z", "speeds_per_second": [3, -1]}]}}]})";
    Value asBytes;
    // The same text is parsed in two ways, here with the decoder output setting and below through
    // raw(). The summary must not depend on how the parser held the numbers.
    ASSERT_TRUE(parseJSON(text, asBytes, nullptr, kDecoderOutputRead));
    const Value fromBytes(vuDetailedSpeed(asBytes.asRecord()));
    const Value fromList(vuDetailedSpeed(raw(text)));
    for (const Value* all : {&fromBytes, &fromList}) {
        EXPECT_EQ(toJSON(*all), R"([{"begin":"2024-03-04T08:00:00Z","speeds":[3,-1]},)"
                                R"({"begin":"2024-03-04T09:00:00Z","speeds":[50,300]},)"
                                R"({"begin":"2024-03-04T10:00:00Z","speeds":[0,87,255]}])");
        // Blocks are sorted oldest first, so index 2 is the 10:00 block, the first one in the
        // input. Its 0 and 255 are the ends of the range that fits.
        EXPECT_TRUE(get(*all, 2, "speeds").isBytes());
        EXPECT_TRUE(get(*all, 1, "speeds").isList());  // 300 is no byte
        EXPECT_TRUE(get(*all, 0, "speeds").isList());  // nor is -1
    }
}

// ------------------------------------------------------------ odd input

TEST(VuSummary, BlocksOfUnexpectedKindsCountAsAbsent) {
    // Puts a wrong kind of value at many levels: whole blocks, record arrays, single records and
    // fields. Unlike a bad card number, none of these may fail a section, so the warnings stay
    // empty. Even extreme minutes such as 1e18 and -5 have to pass through the timeline code
    // without an error.
    Record s = Normalize("vu", raw(R"({
      "vu_overview_1": [1, 2], "vu_overview_2": "text",
      "vu_activities_1": {"time_real": "2024-03-04T00:00:00Z"},
      "vu_activities_2": [1, null, "x", {"date_of_day_downloaded_record_array": 5},
                          {"date_of_day_downloaded_record_array": {"records": ["2024-03-04T00:00:00Z"]},
                           "vu_activity_daily_record_array": {"records": [
                               {"minutes": 1e18, "work_type": 3}, {"minutes": -5, "work_type": "drive"}, 7]},
                           "vu_card_iw_record_array": {"records": [
                               {"card_insertion_time": "2024-03-04T10:00:00Z", "card_withdrawal_time": "2024-03-04T09:00:00Z",
                                "full_card_number": {"card_number": "BG1"}}, 3]},
                           "vu_place_daily_work_period_record_array": {"records": "AAE="}}],
      "vu_events_and_faults_1": [{"vu_fault_data": 3, "vu_event_data": {"vu_event_records": {"x": 1}}}],
      "vu_technical_data_2": [{"vu_calibration_record_array": {"records": [5, "x"]}, "vu_card_record_array": 4}],
      "vu_detailed_speed_2": [{"vu_detailed_speed_block_record_array": {"records": [
          {"speed_block_begin_date": "2024-03-04T10:00:00Z", "speeds_per_second": "fast"}]}}]})"));
    EXPECT_EQ(warningsOf(s), "");
    // Both generations are named although neither overview is a usable record.
    EXPECT_EQ(s.at("generation"), Value("Gen1 + Gen2"));
    // Of the five entries in the activities list only the last has a readable date, so one day
    // remains.
    EXPECT_EQ(column(s.at("days"), "date"), "2024-03-04");
    // A card withdrawn before its insertion still gets its session record; nothing is analysed for it.
    EXPECT_EQ(orList(s.at("card_iw")).size(), 2u);
    // Entries that are not records, 5 and x, still take a place in the list, just as the 3 does
    // among the card sessions above.
    EXPECT_EQ(orList(s.at("technical").asRecord().at("calibrations")).size(), 2u);
    // The speeds are text instead of a list, which leaves the block with nothing to show, so it is
    // dropped.
    EXPECT_TRUE(orList(s.at("detailed_speed")).empty());
    for (const char* key : {"work_periods", "drivers"}) EXPECT_TRUE(s.at(key).isList()) << key;
    // The analysis must still run to its end on this input and leave its report behind.
    EXPECT_TRUE(s.at("time_report").isRecord());
}
