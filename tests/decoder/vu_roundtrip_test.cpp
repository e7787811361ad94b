// Description -> synthetic unit download -> decoder -> the same values, for
// each generation (the second generation's first version has no public
// sample: these cases are its only check).
#include "vu_description.h"
#include "vu_test_util.h"

using namespace vutest;

namespace {

// Runs one description through the writer and the decoder for each row of kGens and compares what
// comes out with the literals in that description. SetUp leaves the result in d, and the test
// bodies read it through small helpers that hide the main difference in layout: counted lists
// under an outer block in the first generation, record arrays in the second. The generation value
// steers only the writer; suffix, gen and v2 steer only what the tests look up. Nothing checks
// that they agree, so a row has to be kept consistent by hand.
struct GenCase {
    const char* name;
    const char* generation;  // JSON value
    const char* suffix;      // key suffix of the blocks: "_1", "_2", "_2_v2"
    int gen;                 // 1 or 2
    bool v2;
};

const GenCase kGens[] = {
    {"Gen1", "1", "_1", 1, false},
    {"Gen2", "2", "_2", 2, false},
    {"Gen2v2", "\"2v2\"", "_2_v2", 2, true},
};

// GoogleTest builds a new fixture for each test and parameter, so each case decodes its own
// download and no test can see changes another made to d.
class VuRoundTrip : public ::testing::TestWithParam<GenCase> {
protected:
    // The ASSERT is fatal here, and GoogleTest does not run a test body after a fatal failure in
    // SetUp. The tests may therefore read d without checking ok again.
    void SetUp() override {
        d = decode(synthVu(json(fullUnitDescription(GetParam().generation))));
        ASSERT_TRUE(d.ok) << d.log();
    }
    // With the suffix "_2_v2", the kind "vu_overview" becomes "vu_overview_2_v2".
    std::string key(const char* kind) const { return std::string(kind) + GetParam().suffix; }
    // The string made by key() lives until the end of the return expression, so its c_str() is
    // valid during the call to at() but must not be kept beyond it. Detailed speed cannot be
    // fetched this way for Gen2v2, since its key keeps the suffix "_2".
    const kv::Value& block(const char* kind) const { return at(d.out, {key(kind).c_str()}); }
    // G1 counted list (block/outer/inner) or G2 record array records.
    const kv::Value& records(const kv::Value& b, const char* g1Outer, const char* g1Inner, const char* g2Array) const {
        // For company locks this walks vu_company_locks_data, then vu_company_locks_records; the
        // second generation walks vu_company_locks_record_array, then records. Either way the
        // caller gets the list itself and can go on with index 0.
        if (GetParam().gen == 1) return at(b, {g1Outer, g1Inner});
        return at(b, {g2Array, "records"});
    }
    // Only picks the field name; the value found under it still has to go through cardNumber(),
    // because the two layouts nest the number differently.
    const char* cardKey(const char* g1, const char* g2) const { return GetParam().gen == 1 ? g1 : g2; }
    // The FullCardNumber part of a card field of either layout.
    const kv::Value& cardNumber(const kv::Value& card) const {
        // The second generation stores the generation beside the card, which puts the number one
        // level deeper. Use this only for fields that change type between generations, not for a
        // card field that is a plain card number in both.
        return GetParam().gen == 1 ? at(card, {"card_number"}) : at(card, {"full_card_number", "card_number"});
    }
    // Holds the output tree in out and, in transfers, the byte ranges found in the file, which the
    // last test checks against a freshly built download.
    Decoded d;
};

// The first generation keeps single values directly in the block, while the second wraps even a
// single value in a record array, hence the index 0 in most of its paths.
TEST_P(VuRoundTrip, OverviewCarriesVehicleClockSlotsLocksAndControls) {
    const GenCase& g = GetParam();
    const kv::Value& ov = block("vu_overview");
    ASSERT_TRUE(ov.isRecord());
    EXPECT_EQ(at(ov, {"verified"}), kv::Value(false));
    if (g.gen == 1) {
        EXPECT_EQ(js(at(ov, {"vehicle_identification_number"})), "\"WDB9634031L123456\"");
        // Records are compared as whole JSON texts, so the order of keys and the absence of spaces
        // matter, and a field added to the record would fail the comparison.
        EXPECT_EQ(js(at(ov, {"vehicle_registration_identification"})),
                  R"({"vehicle_registration_nation":7,"vehicle_registration_number":"CA1234AB"})");
        EXPECT_EQ(js(at(ov, {"current_date_time"})), "\"2024-03-06T08:00:00Z\"");
        EXPECT_EQ(js(at(ov, {"vu_downloadable_period", "max_downloadable_time"})), "\"2024-03-06T07:59:00Z\"");
        EXPECT_EQ(js(at(ov, {"card_slots_status"})), "4");
        EXPECT_EQ(js(at(ov, {"vu_download_activity_data", "company_or_workshop_name"})), "\"Транс ЕООД\"");
        EXPECT_EQ(js(at(ov, {"vu_company_locks_data", "no_of_locks"})), "1");
    } else {
        EXPECT_EQ(js(at(ov, {"vehicle_identification_number_record_array", "records", 0})), "\"WDB9634031L123456\"");
        // Gen2 v1 units send the 14-byte registration number, v2 units the identification.
        if (g.v2) {
            EXPECT_EQ(js(at(ov, {"vehicle_registration_identification_record_array", "records", 0})),
                      R"({"vehicle_registration_nation":7,"vehicle_registration_number":"CA1234AB"})");
        } else {
            EXPECT_EQ(js(at(ov, {"vehicle_registration_number_record_array", "records", 0})), "\"CA1234AB\"");
        }
        EXPECT_EQ(js(at(ov, {"current_date_time_record_array", "records", 0})), "\"2024-03-06T08:00:00Z\"");
        // Here records is one string rather than a list, so there is no index 0 to ask for. The
        // first generation gives the same status as the number 4.
        EXPECT_EQ(js(at(ov, {"card_slots_status_record_array", "records"})), "\"BA==\"");
        // The generation 2 in the expected text comes from the description, where the card of
        // last_download states it explicitly.
        EXPECT_EQ(js(at(ov, {"vu_download_activity_data_record_array", "records", 0,
                             "full_card_number_and_generation"})),
                  R"({"full_card_number":{"card_issuing_member_state":7,"card_number":"BG00000099999900","card_type":4},"generation":2})");
        EXPECT_TRUE(at(ov, {"member_state_certificate_record_array", "records", 0}).isString());
    }
    const kv::Value& locks = records(ov, "vu_company_locks_data", "vu_company_locks_records", "vu_company_locks_record_array");
    EXPECT_EQ(js(at(locks, {0, "company_address"})), "\"София\"");
    // The lock in the description has an "in" time but no "out", and a lock still in force has to
    // come out as null rather than as some date.
    EXPECT_TRUE(at(locks, {0, "lock_out_time"}).isNull());
    const kv::Value& controls =
        records(ov, "vu_control_activity_data", "vu_control_activity_records", "vu_control_activity_record_array");
    EXPECT_EQ(js(at(controls, {0, "control_type"})), "192");
    // This number has 15 characters where the other cards have 16, so the comparison also shows
    // that a shorter number comes back without padding.
    EXPECT_EQ(js(cardNumber(at(controls, {0, cardKey("control_card_number", "control_card_number_and_generation")}))),
              "\"BG0000000777771\"");
}

TEST_P(VuRoundTrip, DaysCarryCardSessionsActivitiesAndPlaces) {
    const GenCase& g = GetParam();
    const kv::Value& days = block("vu_activities");
    ASSERT_TRUE(days.isList());
    // Fatal, because the lines below index both days.
    ASSERT_EQ(days.asList().size(), 2u);
    const kv::Value& day = at(days, {0});
    if (g.gen == 1) {
        EXPECT_EQ(js(at(day, {"time_real"})), "\"2024-03-04T23:59:59Z\"");
        EXPECT_EQ(js(at(day, {"odometer_value_midnight"})), "412300");
        // The second day gives its odometer as null, which must stay distinguishable from a
        // reading of 0. Only the first-generation branch checks this.
        EXPECT_TRUE(at(days, {1, "odometer_value_midnight"}).isNull());
    } else {
        EXPECT_EQ(js(at(day, {"date_of_day_downloaded_record_array", "records", 0})), "\"2024-03-04T23:59:59Z\"");
        EXPECT_EQ(js(at(day, {"odometer_value_midnight_record_array", "records", 0})), "412300");
    }
    const kv::Value& iw = records(day, "vu_card_iw_data", "vu_card_iw_records", "vu_card_iw_record_array");
    ASSERT_TRUE(iw.isList());
    ASSERT_EQ(iw.asList().size(), 2u);
    // The names are in Cyrillic, so this also checks that text in the description's code page 5
    // survives the trip.
    EXPECT_EQ(js(at(iw, {0, "card_holder_name"})), R"({"holder_first_names":"Иван","holder_surname":"Иванов"})");
    EXPECT_EQ(js(cardNumber(at(iw, {0, cardKey("full_card_number", "full_card_number_and_generation")}))),
              "\"BG00000012345600\"");
    EXPECT_EQ(js(at(iw, {0, "card_slot_number"})), "1");
    EXPECT_EQ(js(at(iw, {0, "card_insertion_time"})), "\"2024-03-04T06:00:00Z\"");
    EXPECT_EQ(js(at(iw, {0, "card_withdrawal_time"})), "\"2024-03-04T18:00:00Z\"");
    EXPECT_EQ(js(at(iw, {0, "vehicle_odometer_value_at_withdrawal"})), "412860");
    EXPECT_EQ(js(at(iw, {0, "manual_input_flag"})), "1");
    EXPECT_EQ(js(at(iw, {0, "previous_vehicle_info", "vehicle_registration_identification", "vehicle_registration_number"})),
              "\"CB9999XX\"");
    // A session still open: no withdrawal time, no withdrawal odometer.
    EXPECT_TRUE(at(iw, {1, "card_withdrawal_time"}).isNull());
    // The second session gives only its insertion, at 19:00 with odometer 412860. That equals the
    // first session's withdrawal reading, so a value carried over from there would show up here
    // instead of null.
    EXPECT_TRUE(at(iw, {1, "vehicle_odometer_value_at_withdrawal"}).isNull());

    const kv::Value& changes = g.gen == 1 ? at(day, {"vu_activity_daily_data", "activity_change_info"})
                                          : at(day, {"vu_activity_daily_record_array", "records"});
    ASSERT_TRUE(changes.isList());
    ASSERT_EQ(changes.asList().size(), 5u);
    // Settings left out of a change take defaults: index 0 names neither slot nor team and comes
    // back as driver true, team false.
    EXPECT_EQ(js(at(changes, {0})), R"({"card_present":false,"driver":true,"minutes":0,"team":false,"work_type":0})");
    // Index 3 leaves out "card", which comes back as card_present true. Its act "drive" becomes
    // work_type 3, as "rest" becomes 0 above and "avail" becomes 1 below.
    EXPECT_EQ(js(at(changes, {3})), R"({"card_present":true,"driver":false,"minutes":390,"team":true,"work_type":3})");
    EXPECT_EQ(js(at(changes, {4})), R"({"card_present":false,"driver":false,"minutes":1080,"team":false,"work_type":1})");

    const kv::Value& places = records(day, "vu_place_daily_work_period_data", "vu_place_daily_work_period_records",
                                      "vu_place_daily_work_period_record_array");
    // Only version 2 renames the record; both other cases use place_record, so the choice hangs on
    // v2 and not on gen.
    const kv::Value& p = at(places, {0, g.v2 ? "place_auth_record" : "place_record"});
    EXPECT_EQ(js(at(p, {"entry_time"})), "\"2024-03-04T06:00:00Z\"");
    EXPECT_EQ(js(at(p, {"daily_work_period_country"})), "7");
    EXPECT_EQ(js(at(p, {"vehicle_odometer_value"})), "412300");
    if (g.gen == 2) {
        const kv::Value& gp = at(p, {g.v2 ? "entry_gnss_place_auth_record" : "entry_gnss_place_record"});
        // The longitude is negative to check that the sign is kept. Both values are whole minutes
        // of arc, 42 degrees 42 minutes and 8 degrees 15 minutes, so storing degrees and minutes
        // loses nothing.
        EXPECT_EQ(js(at(gp, {"geo_coordinates"})), R"({"latitude":42.7,"longitude":-8.25})");
        EXPECT_EQ(js(at(gp, {"gnss_accuracy"})), "5");
    }
    const kv::Value& sc = records(day, "vu_specific_condition_data", "specific_condition_records",
                                  "vu_specific_condition_record_array");
    EXPECT_EQ(js(at(sc, {0})), R"({"entry_time":"2024-03-04T10:00:00Z","specific_condition_type":3})");
}

TEST_P(VuRoundTrip, SecondGenerationDaysCarryGnssBordersAndLoads) {
    const GenCase& g = GetParam();
    if (g.gen == 1) GTEST_SKIP() << "first-generation days have no GNSS data";
    const kv::Value& day = at(block("vu_activities"), {0});
    const kv::Value& gnss = at(day, {"vu_gnss_ad_record_array", "records", 0});
    EXPECT_EQ(js(at(gnss, {"time_stamp"})), "\"2024-03-04T09:00:00Z\"");
    EXPECT_EQ(js(at(gnss, {g.v2 ? "gnss_place_auth_record" : "gnss_place_record", "geo_coordinates"})),
              R"({"latitude":-33.5,"longitude":23.3})");
    // The GNSS entry names only a driver_card, so the co-driver slot is empty, and an empty slot
    // shows generation 255 rather than 0 or null.
    EXPECT_EQ(js(at(gnss, {"card_number_and_gen_codriver_slot", "generation"})), "255");
    if (!g.v2) {
        // The description lists a border crossing for each generation, so this checks that none
        // appears in a version 1 day. The return then skips the version 2 checks below.
        EXPECT_FALSE(at(day, {"vu_border_crossing_record_array"}).isRecord());
        return;
    }
    const kv::Value& border = at(day, {"vu_border_crossing_record_array", "records", 0});
    EXPECT_EQ(js(at(border, {"country_left"})), "7");
    // Left and entered differ, 7 and 41, so swapped fields would be noticed.
    EXPECT_EQ(js(at(border, {"country_entered"})), "41");
    EXPECT_EQ(js(at(border, {"gnss_place_auth_record", "time_stamp"})), "\"2024-03-04T13:20:00Z\"");
    const kv::Value& load = at(day, {"vu_load_unload_record_array", "records", 0});
    EXPECT_EQ(js(at(load, {"operation_type"})), "2");
    // One more than the 412300 at the head of the day, which tells the load's own reading from the
    // day's.
    EXPECT_EQ(js(at(load, {"vehicle_odometer_value"})), "412301");
}

TEST_P(VuRoundTrip, EventsFaultsOverSpeedingAndTimeAdjustments) {
    const GenCase& g = GetParam();
    // The block is a list with one entry per transfer of this kind; the description produces a
    // single one.
    const kv::Value& ef = at(block("vu_events_and_faults"), {0});
    const kv::Value& events = records(ef, "vu_event_data", "vu_event_records", "vu_event_record_array");
    EXPECT_EQ(js(at(events, {0, "event_type"})), "5");
    EXPECT_EQ(js(at(events, {0, "event_record_purpose"})), "2");
    EXPECT_EQ(js(at(events, {0, "event_begin_time"})), "\"2024-03-04T06:30:00Z\"");
    EXPECT_EQ(js(at(events, {0, "similar_events_number"})), "3");
    // The first of the event's two cards is null and the second is real. The empty driver slot
    // must come out as an empty string, not null, and must not take the co-driver's number.
    EXPECT_EQ(js(cardNumber(at(events, {0, cardKey("card_number_driver_slot_begin", "card_number_and_gen_driver_slot_begin")}))),
              "\"\"");
    EXPECT_EQ(js(cardNumber(at(events, {0, cardKey("card_number_codriver_slot_begin",
                                                   "card_number_and_gen_codriver_slot_begin")}))),
              "\"BG00000012345600\"");
    const kv::Value& faults = records(ef, "vu_fault_data", "vu_fault_records", "vu_fault_record_array");
    EXPECT_EQ(js(at(faults, {0, "fault_type"})), "53");
    EXPECT_TRUE(at(faults, {0, "fault_end_time"}).isNull());
    const kv::Value& osc = g.gen == 1 ? at(ef, {"vu_over_speeding_control_data"})
                                      : at(ef, {"vu_over_speeding_control_data_record_array", "records", 0});
    // The description gives the last control and a count of 2 but no first overspeed, so that
    // field is expected as null inside the record.
    EXPECT_EQ(js(osc), R"({"first_overspeed_since":null,"last_overspeed_control_time":"2024-03-01T08:00:00Z","number_of_overspeed_since":2})");
    const kv::Value& os = records(ef, "vu_over_speeding_event_data", "vu_over_speeding_event_records",
                                  "vu_over_speeding_event_record_array");
    EXPECT_EQ(js(at(os, {0, "max_speed_value"})), "97");
    EXPECT_EQ(js(at(os, {0, "average_speed_value"})), "93");
    const kv::Value& ta = records(ef, "vu_time_adjustment_data", "vu_time_adjustment_records", "vu_time_adjustment_record_array");
    // The old time is 10:00 and the new one 10:02, so reading the wrong one of the pair fails.
    EXPECT_EQ(js(at(ta, {0, "new_time_value"})), "\"2024-02-01T10:02:00Z\"");
    EXPECT_EQ(js(at(ta, {0, "workshop_name"})), "\"Тахо Сервиз\"");
    EXPECT_EQ(js(cardNumber(at(ta, {0, cardKey("workshop_card_number", "workshop_card_number_and_generation")}))),
              "\"BG00000077777700\"");
}

TEST_P(VuRoundTrip, DetailedSpeedBlocksKeepTheirSixtySpeeds) {
    const GenCase& g = GetParam();
    // There is no version-2 detailed-speed transfer: v2 units answer with 0x24.
    const kv::Value& blocks = at(d.out, {g.gen == 1 ? "vu_detailed_speed_1" : "vu_detailed_speed_2"});
    const kv::Value& speeds = g.gen == 1 ? at(blocks, {0, "vu_detailed_speed_data", "vu_detailed_speed_blocks"})
                                         : at(blocks, {0, "vu_detailed_speed_block_record_array", "records"});
    ASSERT_TRUE(speeds.isList());
    ASSERT_EQ(speeds.asList().size(), 2u);
    EXPECT_EQ(js(at(speeds, {1, "speed_block_begin_date"})), "\"2024-03-04T06:31:00Z\"");
    const kv::Value& first = at(speeds, {0, "speeds_per_second"});
    ASSERT_TRUE(first.isList());
    // Only ten speeds are described for the first block, yet a block always holds one for each
    // second of a minute. Index 9 is the last given value, 45, and index 10 is the first filler,
    // 0.
    EXPECT_EQ(first.asList().size(), 60u);
    EXPECT_EQ(js(at(first, {9})), "45");
    EXPECT_EQ(js(at(first, {10})), "0");
}

TEST_P(VuRoundTrip, TechnicalDataIdentifiesUnitSensorAndCalibrations) {
    const GenCase& g = GetParam();
    const kv::Value& tech = at(block("vu_technical_data"), {0});
    const kv::Value& id = g.gen == 1 ? at(tech, {"vu_identification"}) : at(tech, {"vu_identification_record_array", "records", 0});
    EXPECT_EQ(js(at(id, {"vu_manufacturer_name"})), "\"Demo Tachographs\"");
    EXPECT_EQ(js(at(id, {"vu_part_number"})), "\"DT-2024\"");
    EXPECT_EQ(js(at(id, {"vu_serial_number", "serial_number"})), "4711");
    // The version stays a list of numbers, in contrast to the text fields around it.
    EXPECT_EQ(js(at(id, {"vu_software_identification", "vu_software_version"})), "[48,49,48,50]");
    EXPECT_EQ(js(at(id, {"vu_approval_number"})), "\"e1-84\"");
    // The description always names a map version, but only version 2 has a place for it; the
    // others must report null.
    EXPECT_EQ(js(at(id, {"vu_digital_map_version"})), g.v2 ? "\"N21-20220901\"" : "null");
    if (g.gen == 2) {
        EXPECT_EQ(js(at(id, {"vu_ability"})), "1");
    }

    const kv::Value& sensor = g.gen == 1 ? at(tech, {"sensor_paired"}) : at(tech, {"vu_sensor_paired_record_array", "records", 0});
    EXPECT_EQ(js(at(sensor, {"sensor_serial_number", "serial_number"})), "815");
    EXPECT_EQ(js(at(sensor, {g.gen == 1 ? "sensor_pairing_date_first" : "sensor_pairing_date"})),
              "\"2023-06-01T08:00:00Z\"");

    const kv::Value& cals = records(tech, "vu_calibration_data", "vu_calibration_records", "vu_calibration_record_array");
    const kv::Value& c = at(cals, {0});
    EXPECT_EQ(js(at(c, {"calibration_purpose"})), "3");
    // Read directly and not through cardNumber(), because this field is a plain card number in
    // both generations.
    EXPECT_EQ(js(at(c, {"workshop_card_number", "card_number"})), "\"BG00000077777700\"");
    EXPECT_EQ(js(at(c, {"vehicle_identification_number"})), "\"WDB9634031L123456\"");
    EXPECT_EQ(js(at(c, {"w_vehicle_characteristic_constant"})), "8000");
    // One more than the w constant of 8000, so the two constants cannot be mixed up unnoticed.
    EXPECT_EQ(js(at(c, {"k_constant_of_recording_equipment"})), "8001");
    EXPECT_EQ(js(at(c, {"l_tyre_circumference"})), "3200");
    EXPECT_EQ(js(at(c, {"tyre_size"})), "\"315/70R22.5\"");
    EXPECT_EQ(js(at(c, {"new_odometer_value"})), "400001");
    EXPECT_EQ(js(at(c, {"next_calibration_date"})), "\"2025-06-01T08:00:00Z\"");
    // The description mentions no seals. The second generation still has to give a list here, and
    // the first must not.
    EXPECT_EQ(at(c, {"seal_data_vu"}).isList(), g.gen == 2);
    EXPECT_EQ(js(at(c, {"calibration_country"})), g.v2 ? "7" : "null");
    // The cards, consents and power interruptions below are looked up only in second-generation
    // record arrays.
    if (g.gen == 1) return;
    EXPECT_EQ(js(at(tech, {"vu_card_record_array", "records", 0, "card_number"})), "\"BG00000012345600\"");
    EXPECT_EQ(js(at(tech, {"vu_card_record_array", "records", 0, "card_stucture_version"})), "[1,0]");
    EXPECT_EQ(js(at(tech, {"vu_its_consent_record_array", "records", 0, "consent"})), "1");
    EXPECT_EQ(js(at(tech, {"vu_power_supply_interruption_record_array", "records", 0, "event_end_time"})),
              "\"2024-03-04T02:10:00Z\"");
}

TEST_P(VuRoundTrip, EachTransferKeepsItsSignedBytesAndSignature) {
    const GenCase& g = GetParam();
    // SetUp keeps the decoded result but not the bytes, so the file is built again. The checks
    // below rely on synthVu laying out the same description the same way each time.
    const Bytes file = synthVu(json(fullUnitDescription(g.generation)));
    // v2: interface version, overview, 2 days, events, speed, technical.
    ASSERT_EQ(d.transfers.size(), g.v2 ? 7u : 6u);
    // Each transfer has to begin where the one before ended, starting at 0, and the last must end
    // at the file size, so there can be no gap, overlap or leftover bytes.
    size_t expectedOffset = 0;
    for (const auto& t : d.transfers) {
        EXPECT_EQ(t.offset, expectedOffset);
        EXPECT_EQ(file[t.offset], 0x76);
        EXPECT_EQ(file[t.offset + 1], t.trep);
        // Has to be updated before the continue below, or the transfer after the interface version
        // would be compared with a stale offset.
        expectedOffset = t.end;
        // The interface version carries no signature, so its signature range is empty and the
        // length checks do not apply.
        if (t.trep == ddd::vu::kInterfaceVersion) {
            EXPECT_EQ(t.signatureEnd, t.signatureBegin);
            continue;
        }
        EXPECT_EQ(t.signatureEnd - t.signatureBegin, g.gen == 1 ? 128u : 64u);
        EXPECT_EQ(t.signatureEnd, t.end);
        // Not an equality, because in the second generation the signature's own array header lies
        // between the signed data and the signature.
        EXPECT_LE(t.signedEnd, t.signatureBegin);
    }
    EXPECT_EQ(expectedOffset, file.size());
    // Version 2 starts with the interface version, which moves the overview to index 1 and the
    // first day to index 2.
    const auto& ov = d.transfers[g.v2 ? 1 : 0];
    // The overview's signature covers the data from the VIN on, not the certificates.
    const size_t vinOffset = g.gen == 1 ? ov.offset + 2 + 2 * 194 : ov.offset + 2 + 2 * (5 + 205);
    // In the first generation the VIN follows the two bytes of 0x76 and type and two certificates
    // of 194 bytes, so it lies at 2 + 388 = 390 from the transfer. In the second, each certificate
    // of 205 bytes has a 5-byte array header, giving 2 + 420 = 422.
    EXPECT_EQ(ov.signedBegin, vinOffset);
    const auto& day = d.transfers[g.v2 ? 2 : 1];
    EXPECT_EQ(day.signedBegin, day.offset + 2);
    // The 5 is the header of the signature's record array: one byte of type, two of record size
    // and two of count. It belongs neither to the signed data nor to the signature.
    EXPECT_EQ(day.signedEnd, g.gen == 1 ? day.signatureBegin : day.signatureBegin - 5);
}

// Names the cases after GenCase::name, so a failure reads Gen2v2 instead of an index. GoogleTest
// requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Generations, VuRoundTrip, ::testing::ValuesIn(kGens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
