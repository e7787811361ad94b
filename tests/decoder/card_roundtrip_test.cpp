// Synthetic card downloads of each generation decode back to the values
// they were written from.
#include "card_description.h"
#include "card_test_util.h"

using namespace cardtest;

namespace {

// One card generation to write and what its decoded output must hold. suffixes lists the
// applications: a second-generation card carries "_1" and "_2" side by side, so the common checks
// run twice on it.
struct Gen {
    const char* name;
    kv::Value generation;
    std::vector<std::string> suffixes;  // application keys present
    bool second;                        // Gen2-only blocks present
    bool v2;                            // Gen2 v2 blocks present
};

class CardRoundTrip : public ::testing::TestWithParam<Gen> {};

// Writes the full description as a card of one generation, decodes it and compares the result with
// literals from card_description.h. The loop runs once per application and branches on "_2" where
// the two are expected to differ; the checks after it depend on the generation and mostly concern
// blocks without a per-application key.
TEST_P(CardRoundTrip, DecodesTheWrittenValues) {
    const Gen& g = GetParam();
    const Decoded d = decode(synthCard(fullCardDescription(g.generation)));
    ASSERT_TRUE(d.ok);
    EXPECT_FALSE(d.logged("warn", "")) << "unexpected warning";
    const kv::Value out(d.out);
    for (const std::string& s : g.suffixes) {
        SCOPED_TRACE("application " + s);
        const std::string id = "card_identification_and_driver_card_holder_identification" + s;
        EXPECT_SAME(at(out, id + "/card_identification/card_number"), kv::Value("BG00000012345600"));
        EXPECT_SAME(at(out, id + "/card_identification/card_issuing_authority_name"), kv::Value("ИААА"));
        EXPECT_SAME(at(out, id + "/card_identification/card_expiry_date"), kv::Value("2028-05-09T23:59:59Z"));
        EXPECT_SAME(at(out, id + "/driver_card_holder_identification/card_holder_name/holder_surname"), kv::Value("ИВАНОВ"));
        EXPECT_SAME(at(out, id + "/driver_card_holder_identification/card_holder_birth_date/month"), kv::Value(3));
        EXPECT_SAME(at(out, id + "/verified"), kv::Value(false));
        EXPECT_TRUE(out.asRecord().has(id + "_sig"));
        EXPECT_SAME(at(out, "card_driving_licence_information" + s + "/driving_licence_number"), kv::Value("300123456"));
        EXPECT_SAME(at(out, "last_card_download" + s + "/last_card_download"), kv::Value("2024-03-06T10:00:00Z"));
        EXPECT_SAME(at(out, "card_current_use" + s + "/session_open_vehicle/vehicle_registration_number"),
                  kv::Value("CB1234AB"));

        // Days newest first, with every change word taken apart.
        const std::string act = "card_driver_activity" + s + "/decoded_activity_daily_records/";
        // The description lists 4 March before 5 March, so indexes 0 and 1 here are the reverse of
        // its order.
        EXPECT_SAME(at(out, act + "0/activity_record_date"), kv::Value("2024-03-05T00:00:00Z"));
        EXPECT_SAME(at(out, act + "1/activity_record_date"), kv::Value("2024-03-04T00:00:00Z"));
        EXPECT_SAME(at(out, act + "1/activity_day_distance"), kv::Value(310));
        EXPECT_SAME(at(out, act + "1/activity_daily_presence_counter"), kv::Value(1));
        // Seven changes are written for 4 March; the checks below pick indexes 0, 2, 4 and 5,
        // which between them cover no card, a plain entry, team and the co-driver slot.
        EXPECT_SAME(at(out, act + "1/activity_change_info").asList().size(), 7u);
        EXPECT_SAME(at(out, act + "1/activity_change_info/0"),
                  json(R"({"driver":true,"team":false,"card_present":false,"work_type":0,"minutes":0})"));
        // Minute 380 is "drive", which reads back as work_type 3; "rest" is 0 and "avail" is 1.
        EXPECT_SAME(at(out, act + "1/activity_change_info/2"),
                  json(R"({"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":380})"));
        EXPECT_SAME(at(out, act + "1/activity_change_info/4/team"), kv::Value(true));
        EXPECT_SAME(at(out, act + "1/activity_change_info/5/driver"), kv::Value(false));
        EXPECT_SAME(at(out, act + "1/activity_change_info/5/work_type"), kv::Value(1));
        EXPECT_TRUE(at(out, act + "2").isNull());

        const std::string veh = "card_vehicles_used" + s;
        // The pointer is an index from 0, so 1 names the second of the two vehicles.
        EXPECT_SAME(at(out, veh + "/vehicle_pointer_newest_record"), kv::Value(1));
        EXPECT_SAME(at(out, veh + "/card_vehicle_records/0/vehicle_odometer_end"), kv::Value(1310));
        EXPECT_SAME(at(out, veh + "/card_vehicle_records/0/vu_data_block_counter"), kv::Value(41));
        EXPECT_SAME(at(out, veh + "/card_vehicle_records/1/vehicle_last_use"), kv::Value());  // still in use
        EXPECT_SAME(at(out, veh + "/card_vehicle_records/1/vehicle_odometer_end"), kv::Value());
        // The description gives the VIN once for both applications, but it comes back only from
        // the second; the first gives null.
        EXPECT_SAME(at(out, veh + "/card_vehicle_records/0/vehicle_identification_number"),
                  s == "_2" ? kv::Value("WDB9634031L123456") : kv::Value());

        const std::string pl = "card_place_daily_work_period" + s + "/place_records/";
        EXPECT_SAME(at(out, pl + "1/entry_time"), kv::Value("2024-03-04T16:00:00Z"));
        EXPECT_SAME(at(out, pl + "1/daily_work_period_country"), kv::Value(41));
        if (s == "_2") {
            EXPECT_NEAR(at(out, pl + "1/entry_gnss_place_record/geo_coordinates/latitude").asDouble(), -33.5, 1e-9);
            EXPECT_NEAR(at(out, pl + "1/entry_gnss_place_record/geo_coordinates/longitude").asDouble(), -70.65, 1e-9);
        }

        // These counts are of event groups, not events: one event is described, and it is found as
        // the first record of group 1.
        EXPECT_SAME(at(out, "card_event_data" + s + "/card_event_records_array").asList().size(), s == "_2" ? 11u : 6u);
        EXPECT_SAME(at(out, "card_event_data" + s + "/card_event_records_array/1/card_event_records/0/event_begin_time"),
                  kv::Value("2024-03-04T07:00:00Z"));
        EXPECT_SAME(at(out, "card_fault_data" + s + "/card_fault_records_array/0/card_fault_records/0/fault_type"),
                  kv::Value(53));
        EXPECT_SAME(at(out, "card_control_activity_data_record" + s + "/control_card_number/card_number"),
                  kv::Value("BG0000000K000101"));
        EXPECT_SAME(at(out, "specific_conditions" + s + "/specific_condition_records/0/specific_condition_type"),
                  kv::Value(3));
        // One condition is described, yet the list holds every slot of the file: 112 in the second
        // application, 56 in the first.
        EXPECT_SAME(at(out, "specific_conditions" + s + "/specific_condition_records").asList().size(),
                  s == "_2" ? 112u : 56u);
    }
    // Comparing has() with the flag checks both ways: the block must be there for a
    // second-generation card and absent for a first-generation one.
    EXPECT_EQ(out.asRecord().has("card_vehicle_units_used"), g.second);
    EXPECT_EQ(out.asRecord().has("card_sign_certificate"), g.second);
    EXPECT_TRUE(at(out, "card_certificate").isString());
    if (g.second) {
        EXPECT_SAME(at(out, "card_vehicle_units_used/card_vehicle_unit_records/0/vu_software_version"),
                  json("[52,46,48,49]"));
        EXPECT_SAME(at(out, "gnss_accumulated_driving/gnss_accumulated_driving_records/0/vehicle_odometer_value"),
                  kv::Value(1150));
        EXPECT_NEAR(at(out, "gnss_accumulated_driving/gnss_accumulated_driving_records/0/gnss_place_record/"
                            "geo_coordinates/longitude").asDouble(), 24.75, 1e-9);
        EXPECT_TRUE(at(out, "card_driver_activity_2_sig/signature").isString());
    }
    // First-generation signatures come out as a list, second-generation ones as a string, as
    // checked above.
    EXPECT_TRUE(at(out, "card_driver_activity_1_sig/signature").isList());
    EXPECT_EQ(out.asRecord().has("card_border_crossings"), g.v2);
    if (g.v2) {
        // 1120 is the capacity the card declares, not the number of crossings written, which is
        // one.
        EXPECT_SAME(at(out, "driver_card_application_identification_v2/no_of_border_crossing_records"), kv::Value(1120));
        EXPECT_SAME(at(out, "card_border_crossings/card_border_crossing_records/0/country_entered"), kv::Value(41));
        EXPECT_SAME(at(out, "card_border_crossings/card_border_crossing_records/0/gnss_place_auth_record/time_stamp"),
                  kv::Value("2024-03-04T15:00:00Z"));
        EXPECT_SAME(at(out, "card_load_unload_operations/card_load_unload_records/0/timestamp"),
                  kv::Value("2024-03-04T06:10:00Z"));
        EXPECT_SAME(at(out, "card_load_unload_operations/card_load_unload_records/0/operation_type"), kv::Value(1));
        EXPECT_SAME(at(out, "card_load_type_entries/card_load_type_entry_records/0/load_type_entered"), kv::Value(1));
        // Authentication records run parallel to the places: index 1 carries the time of the
        // second place, 16:00.
        EXPECT_SAME(at(out, "card_place_auth_daily_work_period/place_auth_status_records/1/entry_time"),
                  kv::Value("2024-03-04T16:00:00Z"));
        EXPECT_SAME(at(out, "gnss_auth_accumulated_driving/gnss_auth_status_ad_records/0/authentication_status"),
                  kv::Value(1));
        EXPECT_SAME(at(out, "driver_card_application_identification_2/card_structure_version"), json("[1,1]"));
    }
}

// The lambda names each run after Gen::name, as in
// Generations/CardRoundTrip.DecodesTheWrittenValues/gen2v2; GoogleTest needs these names unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Generations, CardRoundTrip,
                         ::testing::Values(Gen{"gen1", kv::Value(1), {"_1"}, false, false},
                                           Gen{"gen2", kv::Value(2), {"_1", "_2"}, true, false},
                                           Gen{"gen2v2", kv::Value("2v2"), {"_1", "_2"}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Days that no longer fit the ring drop out oldest first, and the survivors
// are read through the wrap-around at the ring's end.
TEST(CardActivityRing, WalksThroughTheWrapAndDropsOverwrittenDays) {
    struct Case {
        const char* name;
        int ringSize, ringStart, days, expectDays;
    };
    // A day here takes 12 bytes of header and 10 changes of 2 bytes, 32 in all. From 150 the
    // second day would cover 182 to 213 and so wraps at 200; from 198 only 2 bytes of the first
    // header fit before the end. In the last case 6 x 32 = 192 fits and 7 x 32 = 224 does not, so
    // days 0 to 2 are lost.
    const Case cases[] = {
        {"no wrap", 1000, 0, 5, 5},
        {"record straddles the end", 200, 150, 4, 4},   // 4 days x 32 bytes from 150 on
        {"header straddles the end", 200, 198, 3, 3},
        {"oldest days overwritten", 200, 0, 9, 6},       // 9 x 32 bytes; 6 fit in 200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv::List days;
        for (int i = 0; i < c.days; ++i) {
            char date[32];
            std::snprintf(date, sizeof date, "2024-01-%02d", i + 1);
            kv::List ch;
            // Minutes are shifted by the day's number, so that a change taken from the wrong day
            // shows: day 8 ends with a change at 9 x 60 + 8 = 548.
            for (int k = 0; k < 10; ++k) ch.push_back(kv::Record{{"min", k * 60 + i}, {"act", k % 2 ? "drive" : "rest"}});
            days.push_back(kv::Record{{"date", date}, {"distance", i}, {"changes", ch}});
        }
        kv::Record desc{{"ring_size", c.ringSize}, {"ring_start", c.ringStart}, {"days", days}};
        const Decoded d = decode(synthCard(desc));
        ASSERT_TRUE(d.ok);
        const kv::Value out(d.out);
        const kv::List& got = at(out, "card_driver_activity_1/decoded_activity_daily_records").asList();
        ASSERT_EQ(got.size(), size_t(c.expectDays));
        for (int k = 0; k < c.expectDays; ++k) {
            // With 9 days written and 6 kept, k = 0 is day 8 and k = 5 is day 3, the oldest
            // survivor.
            const int day = c.days - 1 - k;  // newest first
            EXPECT_SAME(at(got[k], "activity_day_distance"), kv::Value(day));
            EXPECT_SAME(at(got[k], "activity_change_info/9/minutes"), kv::Value(9 * 60 + day));
        }
    }
}

// The description names no generation, so the writer's default applies; via_vu must not keep the
// decoder from finding the first application's card number.
TEST(CardDownload, ReadsACardDownloadedThroughAUnit) {
    kv::Value desc = json(kFullCardDescription);
    desc.asRecord().set("via_vu", true);
    const Decoded d = decode(synthCard(desc));
    ASSERT_TRUE(d.ok);
    const kv::Value out(d.out);
    EXPECT_SAME(at(out, "card_identification_and_driver_card_holder_identification_1/card_identification/"
                                   "card_number"), kv::Value("BG00000012345600"));
}

// The absent keys have three causes: parts the description does not give (licence, current use,
// last download), signatures switched off, and second-generation blocks on a first-generation
// card.
TEST(CardDownload, LeavesOutBlocksThatAreNotInTheFile) {
    kv::Record desc{{"generation", 1}, {"signatures", false}};
    const Decoded d = decode(synthCard(desc));
    ASSERT_TRUE(d.ok);
    for (const char* absent : {"card_driving_licence_information_1", "card_current_use_1", "last_card_download_1",
                               "card_icc_identification_2", "card_driver_activity_1_sig", "card_vehicle_units_used"})
        EXPECT_FALSE(d.out.has(absent)) << absent;
    const kv::Value out(d.out);
    // The activity block is still expected without any days described, and decodes to an empty
    // list.
    EXPECT_TRUE(at(out, "card_driver_activity_1/decoded_activity_daily_records").asList().empty());
}

// Calls the writer directly, so that a refused demo description shows its error text. Fourteen
// daily records in the second application make up the fortnight.
TEST(CardDemo, IsAReadableFortnight) {
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(synth::writeCard(synth::demoCardDescription(), bytes, err)) << err;
    const Decoded d = decode(bytes);
    ASSERT_TRUE(d.ok);
    const kv::Value out(d.out);
    EXPECT_EQ(at(out, "card_driver_activity_2/decoded_activity_daily_records").asList().size(), 14u);
    EXPECT_SAME(at(out, "card_vehicles_used_2/vehicle_pointer_newest_record"), kv::Value(1));
}

// Each capacity is a different number from 1 to 10, so a value used for the wrong file shows in
// the counts. Apart from one day nothing is described to fill the lists, so their size comes from
// the capacity and not from entries.
TEST(CardWriter, WritesTheCapacitiesAsked) {
    const Decoded d = decode(synthCard(json(R"({"generation": "2v2", "capacities": {"events": 1, "faults": 2,
        "vehicles": 3, "places": 4, "gnss": 5, "conditions": 6, "units": 7, "borders": 8, "loads": 9,
        "load_types": 10}, "days": [{"date": "2024-03-04", "changes": [{"min": 0, "act": "rest"}]}]})")));
    ASSERT_TRUE(d.ok);
    EXPECT_FALSE(d.logged("warn", "")) << "unexpected warning";
    const kv::Value out(d.out);
    // The events and faults paths go into one group of the outer array, where the capacity
    // applies. "vehicles" sizes the list of both applications, and "places" also sizes that of the
    // authentication records.
    const struct {
        const char* list;
        size_t records;
    } cases[] = {
        {"card_event_data_2/card_event_records_array/0/card_event_records", 1},
        {"card_fault_data_1/card_fault_records_array/1/card_fault_records", 2},
        {"card_vehicles_used_1/card_vehicle_records", 3},
        {"card_vehicles_used_2/card_vehicle_records", 3},
        {"card_place_daily_work_period_1/place_records", 4},
        {"card_place_auth_daily_work_period/place_auth_status_records", 4},
        {"gnss_accumulated_driving/gnss_accumulated_driving_records", 5},
        {"specific_conditions_1/specific_condition_records", 56},  // fixed in the first generation
        {"specific_conditions_2/specific_condition_records", 6},
        {"card_vehicle_units_used/card_vehicle_unit_records", 7},
        {"card_border_crossings/card_border_crossing_records", 8},
        {"card_load_unload_operations/card_load_unload_records", 9},
        {"card_load_type_entries/card_load_type_entry_records", 10},
    };
    for (const auto& c : cases) EXPECT_EQ(at(out, c.list).asList().size(), c.records) << c.list;
}

// A refusal must return false and also say why, so both are checked for each text.
TEST(CardWriter, RefusesUnusableDescriptions) {
    // Several texts sit just past a limit: a day's minutes end at 1439, so 1440 is one too many;
    // capacity 0 leaves no slot; 256 and 65536 are one more than 8 and 16 bits can hold.
    const char* bad[] = {
        R"([1,2])",
        R"({"generation": 3})",
        R"({"days": [{"date": "2024-03-04", "changes": [{"min": 0, "act": "sleep"}]}]})",
        R"({"days": [{"date": "2024-03-04", "changes": [{"min": 1440, "act": "rest"}]}]})",
        R"({"days": [{"date": "04.03.2024", "changes": [{"min": 0, "act": "rest"}]}]})",
        R"({"code_page": 12})",
        R"({"capacities": {"vehicles": 0}})",
        R"({"capacities": {"places": 256}})",
        R"({"generation": 2, "capacities": {"loads": 65536}})",
    };
    for (const char* text : bad) {
        std::vector<uint8_t> out;
        std::string err;
        EXPECT_FALSE(synth::writeCard(json(text), out, err)) << text;
        EXPECT_FALSE(err.empty()) << text;
    }
}

}  // namespace
