// The driver-card summary on small hand-written decoder outputs.
#include <gtest/gtest.h>

#include "common/json.h"
#include "engine/card/card_sections.h"
#include "engine/core/field_decoders.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"
#include "engine/normalize.h"
#include "summary_test_util.h"

using namespace kv;

using kvtest::column;
using kvtest::raw;

// Feeds short JSON literals, turned into records by raw, to Normalize or directly to one section
// function, and compares the result with exact text. Whole records are compared through toJSON,
// whose keys come out in alphabetical order, so a new field has to be added at its sorted place in
// the expected string. Lists are compared through column, which joins one field of the items with
// commas and writes None, True and False for null and booleans; one string thus pins order, count
// and values together. Inputs mix good records with unusable ones to show which are dropped.
TEST(CardSummary, EmptyDecoderOutput) {
    Record s = Normalize("card", Record{});
    EXPECT_EQ(s.at("kind"), Value("card"));
    EXPECT_EQ(s.at("generation"), Value("неизвестно"));
    EXPECT_TRUE(s.at("identity").isNull());
    // The key has to be present and hold null; a summary that leaves identity out does not satisfy
    // this.
    EXPECT_TRUE(s.has("identity"));
    for (const char* key : {"days", "vehicles", "places", "events", "faults", "controls", "specific_conditions", "gnss",
                            "borders", "loads", "warnings"}) {
        // Fatal, because asList on the next line needs the value to be a list.
        ASSERT_TRUE(s.at(key).isList()) << key;
        EXPECT_TRUE(s.at(key).asList().empty()) << key;
    }
    // With no places, full is false even though the capacity is unknown. The PlaceCoverage test
    // shows the contrast: unknown capacity with some places gives full.
    EXPECT_EQ(toJSON(s.at("place_coverage")),
              R"({"capacity":null,"checkable_from":null,"count":0,"full":false,"oldest":null})");
    EXPECT_EQ(toJSON(s.at("signatures")), R"({"checked":0,"verified":0})");
}

TEST(CardSummary, GenerationText) {
    // A generation is named when its block holds something besides the verified flag. In the third
    // case the second-generation block has a flag, a zero and a blank, which counts as unfilled,
    // so the text stays "Gen1". In the second case the border crossing count in the v2 application
    // block adds "Gen2 v2" as a third part.
    struct Case {
        const char* raw;
        const char* want;
    } cases[] = {
        {R"({"card_identification_and_driver_card_holder_identification_2": {"card_identification": {"card_number": "X"}}})",
         "Gen2"},
        {R"({"card_identification_and_driver_card_holder_identification_1": {"verified": true, "x": 1},
             "card_identification_and_driver_card_holder_identification_2": {"x": 1},
             "driver_card_application_identification_v2": {"no_of_border_crossing_records": 1}})",
         "Gen1 + Gen2 + Gen2 v2"},
        {R"({"card_identification_and_driver_card_holder_identification_1": {"x": 1},
             "card_identification_and_driver_card_holder_identification_2": {"verified": false, "x": 0, "y": ""}})",
         "Gen1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Normalize("card", raw(c.raw)).at("generation"), Value(c.want)) << c.raw;

    // The two overview blocks lead to a vehicle unit summary. Its generation text is built from
    // the overview blocks present, and its sections differ from a card's: overview, card_iw and
    // technical are there, identity is not.
    Record vu = Normalize("", raw(R"({"vu_overview_1": {"x": 1}, "vu_overview_2_v2": {"y": 2}})"));
    EXPECT_EQ(vu.at("kind"), Value("vu"));
    EXPECT_EQ(vu.at("generation"), Value("Gen1 + Gen2 v2"));
    EXPECT_TRUE(vu.at("overview").isRecord());
    EXPECT_TRUE(vu.at("card_iw").isList());
    EXPECT_TRUE(vu.at("technical").isRecord());
    EXPECT_FALSE(vu.has("identity"));
}

TEST(CardSummary, SignatureTally) {
    // A block is counted as checked when it has a verified key and at least one other field. The
    // value of the flag decides just the second number: in the third case true, null and true give
    // checked 3 and verified 2, while the bare 5 is ignored. Blocks under a_sig and b_sig are left
    // out of both numbers, and so are blocks with no verified key.
    struct Case {
        const char* raw;
        const char* want;
    } cases[] = {
        {R"({"a": {"verified": false}})", R"({"checked":0,"verified":0})"},
        {R"({"a": {"verified": false, "x": 1}})", R"({"checked":1,"verified":0})"},
        {R"({"a": [{"verified": true, "x": 1}, {"verified": null, "x": 1}, {"verified": true, "x": 2}, 5]})",
         R"({"checked":3,"verified":2})"},
        {R"({"a_sig": {"verified": true, "x": 1}, "b_sig": [{"verified": true, "x": 1}]})",
         R"({"checked":0,"verified":0})"},
        {R"({"a": {"x": 1}, "b": "text", "c": 3})", R"({"checked":0,"verified":0})"},
    };
    for (const auto& c : cases) EXPECT_EQ(toJSON(Value(signatureSummary(raw(c.raw)))), c.want) << c.raw;
}

TEST(CardSummary, Identity) {
    // Card number, holder and verified flag come from the second-generation block although the
    // first holds "OLD". Licence, last download, current use and structure version sit in blocks
    // of their own and are found whether the name ends in 1 or 2, so one identity can draw on both
    // generations.
    Record r = raw(R"({
      "card_identification_and_driver_card_holder_identification_1": {"verified": false,
        "card_identification": {"card_number": "OLD"}},
      "card_identification_and_driver_card_holder_identification_2": {"verified": true,
        "card_identification": {"card_number": " BG123 ", "card_issuing_member_state": 7,
          "card_issuing_authority_name": "ИААА", "card_issue_date": "2020-01-01T00:00:00Z",
          "card_validity_begin": "2020-01-02T00:00:00Z", "card_expiry_date": "2025-01-01T00:00:00Z"},
        "driver_card_holder_identification": {
          "card_holder_name": {"holder_surname": "Петров ", "holder_first_names": " Иван"},
          "card_holder_birth_date": {"year": 1980, "month": 3, "day": 5},
          "card_holder_preferred_language": 2}},
      "card_driving_licence_information_1": {"driving_licence_issuing_authority": "МВР",
        "driving_licence_issuing_nation": 7, "driving_licence_number": "L1"},
      "last_card_download_2": {"last_card_download": "2024-03-01T10:00:00Z"},
      "card_current_use_1": {"session_open_time": "2024-03-02T06:00:00Z",
        "session_open_vehicle": {"vehicle_registration_nation": 7, "vehicle_registration_number": "CA1234AB"}},
      "driver_card_application_identification_2": {"card_structure_version": [1, 0]}})");
    Value id = cardIdentity(r);
    // Texts are trimmed before the name is joined, so "Петров " and " Иван" give "Иван Петров"
    // with one space. Nation 7 becomes BG, the birth date is written day first, and the version
    // bytes 1 and 0 become two digits each, "0100".
    EXPECT_EQ(toJSON(id),
              R"({"birth_date":"05.03.1980","card_authority":"ИААА","card_expiry_date":"2025-01-01T00:00:00Z",)"
              R"("card_issue_date":"2020-01-01T00:00:00Z","card_nation":"BG","card_number":"BG123",)"
              R"("card_structure_version":"0100","card_validity_begin":"2020-01-02T00:00:00Z",)"
              R"x("current_use_time":"2024-03-02T06:00:00Z","current_use_vehicle":"CA1234AB (BG)",)x"
              R"("first_names":"Иван","language":2,"last_card_download":"2024-03-01T10:00:00Z",)"
              R"("licence_authority":"МВР","licence_nation":"BG","licence_number":"L1","name":"Иван Петров",)"
              R"("surname":"Петров","verified":true})");
    // Pins the stored type as well as the printed text: the language code must stay an integer.
    EXPECT_TRUE(get(id, "language").isInt());
}

TEST(CardSummary, IdentityWithMissingInnerRecords) {
    // One filled inner record is enough for an identity. Fields built as text (names, card_nation,
    // current_use_vehicle) come out as empty strings, while fields with no source block come out
    // null, among them licence_nation. The birth year 0 marks no date, so the whole birth date is
    // null, and a missing verified flag reads as false.
    Value id = cardIdentity(raw(R"({"card_identification_and_driver_card_holder_identification_1": {
        "card_identification": {"card_number": "N1"},
        "driver_card_holder_identification": {"card_holder_birth_date": {"year": 0, "month": 3, "day": 5}}}})"));
    EXPECT_EQ(toJSON(id),
              R"({"birth_date":null,"card_authority":null,"card_expiry_date":null,"card_issue_date":null,)"
              R"("card_nation":"","card_number":"N1","card_structure_version":null,"card_validity_begin":null,)"
              R"("current_use_time":null,"current_use_vehicle":"","first_names":"","language":null,)"
              R"("last_card_download":null,"licence_authority":null,"licence_nation":null,"licence_number":null,)"
              R"("name":"","surname":"","verified":false})");
    // A block holding nothing but its verified flag counts as empty, so there is no identity at
    // all, not one full of nulls.
    EXPECT_TRUE(cardIdentity(raw(R"({"card_identification_and_driver_card_holder_identification_1": {"verified": true}})"))
                    .isNull());
}

TEST(CardSummary, DaysKeepDuplicatesAndSortByDate) {
    // Both generations carry activity here and the second is used alone, so 2024-01-01 does not
    // appear. Of its five entries, the one with an unreadable date and the bare 7 are dropped,
    // which leaves three.
    Record r = raw(R"({
      "last_card_download_1": {"last_card_download": "2024-03-02T20:00:00Z"},
      "card_driver_activity_1": {"verified": false, "decoded_activity_daily_records": [{"activity_record_date": "2024-01-01T00:00:00Z"}]},
      "card_driver_activity_2": {"verified": true, "decoded_activity_daily_records": [
        {"activity_record_date": "2024-03-02T00:00:00Z", "activity_day_distance": 120, "activity_daily_presence_counter": 7,
         "activity_change_info": [{"minutes": 0, "work_type": 0}, {"minutes": 600, "work_type": 3, "driver": true}]},
        {"activity_record_date": "not a date", "activity_change_info": [{"minutes": 0, "work_type": 3}]},
        7,
        {"activity_record_date": "2024-03-01T00:00:00Z", "activity_change_info": {"x": 1}},
        {"activity_record_date": "2024-03-02T00:00:00Z", "activity_day_distance": 5,
         "activity_change_info": [{"minutes": 0, "work_type": 2}]}]}})");
    List days = cardDays(r);
    Value dv(days);
    EXPECT_EQ(column(dv, "date"), "2024-03-01,2024-03-02,2024-03-02");
    EXPECT_EQ(column(dv, "distance"), "None,120,5");  // equal dates keep decoder order
    EXPECT_EQ(column(dv, "verified"), "True,True,True");
    // This day's activity_change_info is an object where a list is expected. The day is kept with
    // no segments, so its date is not lost.
    EXPECT_TRUE(orList(get(dv, 0, "segments")).empty());
    // The last day's last activity runs up to the download, 20:00.
    EXPECT_EQ(toJSON(get(dv, 1, "totals")), R"({"avail":0,"drive":600,"rest":600,"work":0})");
    EXPECT_TRUE(get(dv, 1, "distance").isInt());
    EXPECT_EQ(get(dv, 1, "presence_counter"), Value(7));
    // An activity block that is a list and not a record gives no days and raises no error.
    EXPECT_TRUE(cardDays(raw(R"({"card_driver_activity_1": [1, 2]})")).empty());
}

TEST(CardSummary, Vehicles) {
    // Rows are in neither ascending nor descending order, to prove the sort, newest first use
    // first. The row without a first use time is left out, so four records give three.
    List v = cardVehicles(raw(R"({"card_vehicles_used_1": {"card_vehicle_records": [
        {"vehicle_first_use": "2024-01-01T08:00:00Z", "vehicle_odometer_begin": 1000, "vehicle_odometer_end": 950,
         "vehicle_registration": {"vehicle_registration_nation": 7, "vehicle_registration_number": "A1"},
         "vehicle_identification_number": "  "},
        {"vehicle_first_use": "", "vehicle_odometer_begin": 1, "vehicle_odometer_end": 2},
        {"vehicle_first_use": "2024-02-01T08:00:00Z", "vehicle_last_use": "2024-02-01T18:00:00Z",
         "vehicle_odometer_begin": 1000, "vehicle_odometer_end": 1250, "vehicle_identification_number": " VIN1 "},
        {"vehicle_first_use": "2024-01-15T08:00:00Z", "vehicle_odometer_begin": 1000.5, "vehicle_odometer_end": 2000}]}})"));
    Value l(v);
    EXPECT_EQ(column(l, "first_use"), "2024-02-01T08:00:00Z,2024-01-15T08:00:00Z,2024-01-01T08:00:00Z");
    // 1250 - 1000 gives 250. The odometer that starts at 1000.5 and the one that runs backwards,
    // 1000 to 950, give no distance instead of a fractional or negative one.
    EXPECT_EQ(column(l, "distance"), "250,None,None");
    // A VIN of blanks is trimmed away and becomes null, the same as a missing one, whereas a
    // missing registration gives an empty text.
    EXPECT_EQ(column(l, "vin"), "VIN1,None,None");
    EXPECT_EQ(column(l, "registration"), ",,A1 (BG)");
    EXPECT_TRUE(get(l, 0, "distance").isInt());

    // Odometers beyond the integer range give a floating distance, never an overflow.
    Value huge(cardVehicles(raw(R"({"card_vehicles_used_2": {"card_vehicle_records": [
        {"vehicle_first_use": "2024-01-01T08:00:00Z", "vehicle_odometer_begin": -1e300, "vehicle_odometer_end": 1e19}]}})")));
    // 1e19 is above the largest 64-bit integer, about 9.22e18, so the subtraction has to be done
    // in floating point. Next to 1e300 it is too small to change the result: 1e19 + 1e300 is 1e300
    // as a double.
    EXPECT_EQ(get(huge, 0, "distance"), Value(1e300));
}

TEST(CardSummary, Places) {
    // The four records cover an entry type with a manual time (3), one with no text (9), one set
    // by GNSS (6), and a record without a time, which is dropped.
    List p = cardPlaces(raw(R"({"card_place_daily_work_period_2": {"place_records": [
        {"entry_time": "2024-01-01T08:00:00Z", "entry_type_daily_work_period": 3, "daily_work_period_country": 7,
         "daily_work_period_region": 0, "vehicle_odometer_value": 100},
        {"entry_time": "2024-01-02T08:00:00Z", "entry_type_daily_work_period": 9, "daily_work_period_region": 4,
         "entry_gnss_place_record": {"geo_coordinates": {"latitude": 42.5, "longitude": 23.5}}},
        {"entry_time": "2024-01-03T08:00:00Z", "entry_type_daily_work_period": 6},
        {"entry_type_daily_work_period": 0}]}})"));
    Value l(p);
    EXPECT_EQ(column(l, "time"), "2024-01-03T08:00:00Z,2024-01-02T08:00:00Z,2024-01-01T08:00:00Z");
    // An entry type with no text is shown as its number, 9, so an unknown code stays visible. In
    // the next check it does not count as a begin.
    EXPECT_EQ(column(l, "entry"), "Начало (GNSS),9,Край (ръчно въведено време)");
    EXPECT_EQ(column(l, "is_begin"), "True,False,False");
    // Region 0 means no region and becomes null, just as a missing one does; region 4 is kept as a
    // number.
    EXPECT_EQ(column(l, "region"), "None,4,None");
    EXPECT_EQ(column(l, "country"), ",,BG");
    EXPECT_EQ(toJSON(get(l, 1, "gps")), R"({"lat":42.5,"lon":23.5})");
}

TEST(CardSummary, EventsDropDuplicatesAcrossGenerations) {
    // The first two records share type and begin but end a minute apart, so both stay. The
    // first-generation copy writes its type as 7.0 and names another vehicle, yet it equals the
    // first record because numbers are compared by value and the vehicle is not part of the
    // comparison.
    Record r = raw(R"({
      "card_event_data_2": {"card_event_records_array": [{"card_event_records": [
        {"event_type": 7, "event_begin_time": "2024-01-01T08:00:00Z", "event_end_time": "2024-01-01T08:05:00Z",
         "event_vehicle_registration": {"vehicle_registration_number": "G2"}},
        {"event_type": 7, "event_begin_time": "2024-01-01T08:00:00Z", "event_end_time": "2024-01-01T08:06:00Z"},
        {"event_type": 1, "event_begin_time": ""}]}]},
      "card_event_data_1": {"card_event_records_array": [{"card_event_records": [
        {"event_type": 7.0, "event_begin_time": "2024-01-01T08:00:00Z", "event_end_time": "2024-01-01T08:05:00Z",
         "event_vehicle_registration": {"vehicle_registration_number": "G1"}},
        {"event_type": 5, "event_begin_time": "2024-02-01T08:00:00Z", "event_end_time": "2024-02-01T08:00:01Z"}]},
        "not a record"]}})");
    Value l(cardEvents(r));
    // Two events begin at the same time. The sort leaves them in reading order, so the one ending
    // 08:05 stays ahead of the one ending 08:06.
    EXPECT_EQ(column(l, "begin"), "2024-02-01T08:00:00Z,2024-01-01T08:00:00Z,2024-01-01T08:00:00Z");
    EXPECT_EQ(column(l, "end"), "2024-02-01T08:00:01Z,2024-01-01T08:05:00Z,2024-01-01T08:06:00Z");
    // The second-generation block is read first although the order of the suffixes would suggest
    // the reverse, so G2 is kept and G1 is discarded with the duplicate.
    EXPECT_EQ(column(l, "vehicle"), ",G2,");  // the first occurrence wins
    EXPECT_EQ(get(l, 0, "name"), Value("Поставяне на карта по време на управление"));
    EXPECT_TRUE(get(l, 0, "code").isInt());

    // The second-generation fault block holds just a flag. It must not hide the fault recorded in
    // the first-generation one.
    Value f(cardFaults(raw(R"({"card_fault_data_1": {"card_fault_records_array": [{"card_fault_records": [
        {"fault_type": 53, "fault_begin_time": "2024-01-01T08:00:00Z"}]}]},
      "card_fault_data_2": {"verified": true}})")));
    EXPECT_EQ(column(f, "name"), "Неизправност на датчика");
}

TEST(CardSummary, ControlsAndSpecificConditionsDropCanonEqualRecords) {
    // Control type 136 is 128 + 8, two flags in one number, and the expected type text names both,
    // joined with a comma. The card record has no generation, which comes out as null.
    const char* control = R"({"control_type": 136, "control_time": "2024-01-01T08:00:00Z",
        "control_card_number": {"card_type": 3, "card_issuing_member_state": 7, "card_number": "K1"},
        "control_vehicle_registration": {"vehicle_registration_number": "V1"}})";
    // The same text is placed in both generations' blocks, so the two controls are equal in every
    // field and one has to remain.
    std::string same = std::string(R"({"card_control_activity_data_record_2": )") + control +
                       R"(, "card_control_activity_data_record_1": )" + control + "}";
    Value c(cardControls(raw(same.c_str())));
    ASSERT_EQ(orList(c).size(), 1u);
    EXPECT_EQ(toJSON(get(c, 0)),
              R"({"card":{"generation":null,"nation":"BG","number":"K1","type":"Контролна карта"},)"
              R"("period_begin":null,"period_end":null,"time":"2024-01-01T08:00:00Z",)"
              R"("type":"изтегляне от карта, проверка на калибрирането","vehicle":"V1"})");

    // The later control sits in the first-generation block. Sorting newest first, as most sections
    // here do, would put March ahead; reading the second-generation block first puts January
    // ahead.
    Value two(cardControls(raw(R"({
        "card_control_activity_data_record_1": {"control_time": "2024-03-01T08:00:00Z"},
        "card_control_activity_data_record_2": {"control_time": "2024-01-01T08:00:00Z"}})")));
    EXPECT_EQ(column(two, "time"), "2024-01-01T08:00:00Z,2024-03-01T08:00:00Z");  // block order, not time order
    // A control without a time is dropped even though its type is set.
    EXPECT_TRUE(cardControls(raw(R"({"card_control_activity_data_record_2": {"control_time": null, "control_type": 8}})"))
                    .empty());

    // Five records give three: type 3.0 repeats type 3 at the same time, and the record with time
    // 0 has no usable time. Types 3 and 1 share a time but are different conditions, so both stay,
    // in reading order, after the newer type 4.
    Value sc(cardSpecificConditions(raw(R"({
        "specific_conditions_2": {"specific_condition_records": [
          {"entry_time": "2024-01-01T08:00:00Z", "specific_condition_type": 3},
          {"entry_time": "2024-01-02T08:00:00Z", "specific_condition_type": 4}]},
        "specific_conditions_1": {"specific_condition_records": [
          {"entry_time": "2024-01-01T08:00:00Z", "specific_condition_type": 3.0},
          {"entry_time": "2024-01-01T08:00:00Z", "specific_condition_type": 1},
          {"entry_time": 0, "specific_condition_type": 2}]}})")));
    EXPECT_EQ(column(sc, "type"), "Ферибот/влак — край,Ферибот/влак — начало,Извън обхват — начало");
    EXPECT_EQ(column(sc, "code"), "4,3,1");
}

TEST(CardSummary, GnssBordersLoads) {
    // Records are gathered from both blocks. In the first one the list
    // gnss_accumulated_driving_records is empty, which must not hide the records under the other
    // name beside it. Coordinates may lie directly in the place record or one level down in
    // geo_coordinates; the record at 1.5 and 2 uses the nested form.
    Value g(cardGnss(raw(R"({
        "gnss_accumulated_driving": {"gnss_accumulated_driving_records": [],
          "gnss_auth_accumulated_driving_records": [
            {"time_stamp": "2024-01-01T08:00:00Z",
             "gnss_place_auth_record": {"geo_coordinates": {"latitude": 1.5, "longitude": 2}}, "vehicle_odometer_value": 9}]},
        "gnss_auth_accumulated_driving": {"gnss_auth_accumulated_driving_records": [
            {"time_stamp": "2024-01-02T08:00:00Z", "gnss_place_record": {"latitude": 0, "longitude": 0},
             "gnss_place_auth_record": {"latitude": 5, "longitude": 5}},
            {"time_stamp": ""}]}})")));
    EXPECT_EQ(column(g, "time"), "2024-01-02T08:00:00Z,2024-01-01T08:00:00Z");
    EXPECT_EQ(toJSON(get(g, 1)), R"({"gps":{"lat":1.5,"lon":2},"odometer":9,"time":"2024-01-01T08:00:00Z"})");
    // A place record of zeros is still a non-empty record: it is chosen and gives no position.
    EXPECT_TRUE(get(g, 0, "gps").isNull());

    // A border crossing has no time of its own; it is taken from the place record. The first
    // crossing has a position but no time there, so it is dropped and one remains.
    Value b(cardBorders(raw(R"({"card_border_crossings": {"card_border_crossing_records": [
        {"country_left": 7, "country_entered": 41, "gnss_place_auth_record": {"latitude": 1}},
        {"country_left": 7, "country_entered": 41, "vehicle_odometer_value": 5,
         "gnss_place_auth_record": {"time_stamp": "2024-01-01T08:00:00Z", "latitude": 43, "longitude": 28}}]}})")));
    ASSERT_EQ(orList(b).size(), 1u);
    EXPECT_EQ(toJSON(get(b, 0)), R"({"entered":"RO","gps":{"lat":43,"lon":28},"left":"BG","odometer":5,)"
                                 R"("time":"2024-01-01T08:00:00Z"})");

    Value l(cardLoads(raw(R"({"card_load_unload_operations": {"card_load_unload_records": [
        {"timestamp": "2024-01-01T08:00:00Z", "operation_type": 0},
        {"timestamp": "2024-01-03T08:00:00Z", "operation_type": 2},
        {"operation_type": 1}]}})")));
    // Newest first, so operation 2 comes before operation 0. Code 0 has no text and is shown as
    // the number, and operation 1 is dropped for lack of a timestamp.
    EXPECT_EQ(column(l, "type"), "Разтоварване,0");
}

TEST(CardSummary, PlaceCoverage) {
    // Builds n places with readable times plus one without, so the list has n + 1 items and the
    // expected count is n. The oldest stands at the front, while cardPlaces puts the newest there,
    // so the oldest has to be found by comparing times and not by position.
    auto places = [](int n, const char* firstTime) {
        List l;
        l.push_back(Value(Record{{"time", firstTime}}));
        for (int i = 1; i < n; ++i) l.push_back(Value(Record{{"time", "2024-02-01T00:00:00Z"}}));
        l.push_back(Value(Record{{"time", "not a time"}}));
        return l;
    };
    // The value true in the second-generation block is not a number and is passed over; the
    // capacity 112 then comes from the first-generation block.
    Record cap112 = raw(R"({"driver_card_application_identification_2": {"no_of_card_place_records": true},
                            "driver_card_application_identification_1": {"no_of_card_place_records": 112}})");
    // The list counts as full from one place below capacity: 111 of 112 is full, 110 is not, and 1
    // of 2 is. Once places may have been overwritten, work periods can be checked just from the
    // oldest remaining one, so checkable_from equals oldest when full and is null otherwise.
    struct Case {
        const char* name;
        Record raw;
        List places;
        // A capacity of 0 is treated as unknown and printed as null, and the list is then taken as
        // full as long as it has a place. Times are written in UTC: 10:00 at +02:00 comes out as
        // 08:00Z.
        const char* want;
    } cases[] = {
        {"112 capacity, 111 places", cap112, places(111, "2024-01-01T10:00:00+02:00"),
         R"({"capacity":112,"checkable_from":"2024-01-01T08:00:00Z","count":111,"full":true,"oldest":"2024-01-01T08:00:00Z"})"},
        {"112 capacity, 110 places", cap112, places(110, "2024-01-01T08:00:00Z"),
         R"({"capacity":112,"checkable_from":null,"count":110,"full":false,"oldest":"2024-01-01T08:00:00Z"})"},
        {"no capacity", raw(R"({"driver_card_application_identification_v2": {"no_of_card_place_records": 0}})"),
         places(3, "2024-01-01T08:00:00Z"),
         R"({"capacity":null,"checkable_from":"2024-01-01T08:00:00Z","count":3,"full":true,"oldest":"2024-01-01T08:00:00Z"})"},
        {"no places", cap112, List{},
         R"({"capacity":112,"checkable_from":null,"count":0,"full":false,"oldest":null})"},
        {"v2 capacity", raw(R"({"driver_card_application_identification_v2": {"no_of_card_place_records": 2}})"),
         places(1, "2024-03-01T08:00:00Z"),
         R"({"capacity":2,"checkable_from":"2024-03-01T08:00:00Z","count":1,"full":true,"oldest":"2024-03-01T08:00:00Z"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(toJSON(Value(placeCoverage(c.raw, c.places))), c.want) << c.name;
}

TEST(CardSummary, FailingSectionCostsOnlyItself) {
    // The number 5 stands where full_card_number needs an object, which makes the controls section
    // fail. Places and loads are well formed, so whatever happens to them is due to that failure.
    Record r = raw(R"({
      "card_control_activity_data_record_1": {"control_time": "2024-01-01T08:00:00Z", "control_card_number": {"full_card_number": 5}},
      "card_place_daily_work_period_1": {"place_records": [{"entry_time": "2024-01-01T08:00:00Z"}]},
      "card_load_unload_operations": {"card_load_unload_records": [{"timestamp": "2024-01-01T08:00:00Z"}]}})");
    Record s = Normalize("card", r);
    // Fatal, because the next check reads element 0 of the list. The warning carries the section's
    // title and the reason, so a reader can tell an empty section from a failed one.
    ASSERT_EQ(orList(s.at("warnings")).size(), 1u);
    EXPECT_EQ(str(orList(s.at("warnings"))[0]),
              "Секция „Контроли“ не можа да се обработи: full_card_number is not an object");
    EXPECT_TRUE(s.at("controls").isList());
    // The failed section leaves an empty list, so code that walks the summary's lists needs no
    // special case.
    EXPECT_TRUE(orList(s.at("controls")).empty());
    EXPECT_EQ(orList(s.at("places")).size(), 1u);
    EXPECT_EQ(orList(s.at("loads")).size(), 1u);  // later sections still ran
    // Coverage is worked out from the places list, so it has to count the one place that survived.
    EXPECT_EQ(get(s, "place_coverage", "count"), Value(1));
}
