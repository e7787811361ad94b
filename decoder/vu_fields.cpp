#include "decoder/vu_fields.h"

#include "decoder/dd_types.h"

namespace ddd::vu {

namespace {

using dd::timeReal;

// A card named in a record: FullCardNumber (G1) under g1Key, or
// FullCardNumberAndGeneration (G2) under g2Key.
void card(kv::Record& o, ByteReader& r, VuGen g, const char* g1Key, const char* g2Key) {
    if (isG2(g))
        o.set(g2Key, dd::fullCardNumberAndGeneration(r));
    else
        o.set(g1Key, dd::fullCardNumber(r));
}

kv::Value name36(ByteReader& r, Log* log) { return dd::codePageText(r, 36, log); }

// ExtendedSerialNumber: FF-filled numbers of absent equipment are normal, so
// an undecodable month/year is not reported.
kv::Value serial(ByteReader& r) { return dd::extendedSerialNumber(r, nullptr); }

}  // namespace

// ---- parts ----

kv::Value holderName(ByteReader& r, Log* log) {
    kv::Record o;
    o.set("holder_surname", name36(r, log));
    o.set("holder_first_names", name36(r, log));
    return o;
}

kv::Value activityChange(uint16_t v) {
    kv::Record o;
    o.set("driver", (v & 0x8000) == 0);
    o.set("team", (v & 0x4000) != 0);
    o.set("card_present", (v & 0x2000) == 0);
    o.set("work_type", int((v >> 11) & 3));
    o.set("minutes", int(v & 0x07FF));
    return o;
}

kv::Value activityChange(ByteReader& r) { return activityChange(r.u16()); }

kv::Value specificCondition(ByteReader& r) {
    kv::Record o;
    o.set("entry_time", timeReal(r));
    o.set("specific_condition_type", int(r.u8()));
    return o;
}

kv::Value downloadablePeriod(ByteReader& r) {
    kv::Record o;
    o.set("min_downloadable_time", timeReal(r));
    o.set("max_downloadable_time", timeReal(r));
    return o;
}

kv::Value sealDataVu(ByteReader& r) {
    kv::List seals;
    for (int i = 0; i < 5; ++i) {
        kv::Record seal;
        seal.set("equipment_type", int(r.u8()));
        kv::Record id;
        id.set("manufacturer_code", dd::byteList(r, 2));
        id.set("seal_identifier", dd::byteList(r, 8));
        seal.set("extended_seal_identifier", std::move(id));
        kv::Record wrap;
        wrap.set("seal_record", std::move(seal));
        seals.emplace_back(std::move(wrap));
    }
    return seals;
}

kv::Value detailedSpeedBlock(ByteReader& r) {
    kv::Record o;
    o.set("speed_block_begin_date", timeReal(r));
    o.set("speeds_per_second", dd::byteList(r, 60));
    return o;
}

kv::Value overSpeedingControl(ByteReader& r) {
    kv::Record o;
    o.set("last_overspeed_control_time", timeReal(r));
    o.set("first_overspeed_since", timeReal(r));
    o.set("number_of_overspeed_since", int(r.u8()));
    return o;
}

kv::Value placeRecord(ByteReader& r, VuGen g) {
    kv::Record o;
    o.set("entry_time", timeReal(r));
    o.set("entry_type_daily_work_period", int(r.u8()));
    o.set("daily_work_period_country", int(r.u8()));
    o.set("daily_work_period_region", int(r.u8()));
    o.set("vehicle_odometer_value", dd::odometer(r));
    if (g == VuGen::G2) o.set("entry_gnss_place_record", dd::gnssPlaceRecord(r));
    if (g == VuGen::G2v2) o.set("entry_gnss_place_auth_record", dd::gnssPlaceAuthRecord(r));
    return o;
}

// ---- overview ----

kv::Value downloadActivity(ByteReader& r, VuGen g, Log* log) {
    kv::Record o;
    o.set("downloading_time", timeReal(r));
    card(o, r, g, "full_card_number", "full_card_number_and_generation");
    o.set("company_or_workshop_name", name36(r, log));
    return o;
}

kv::Value companyLock(ByteReader& r, VuGen g, Log* log) {
    kv::Record o;
    o.set("lock_in_time", timeReal(r));
    o.set("lock_out_time", timeReal(r));
    o.set("company_name", name36(r, log));
    o.set("company_address", name36(r, log));
    card(o, r, g, "company_card_number", "company_card_number_and_generation");
    return o;
}

kv::Value controlActivity(ByteReader& r, VuGen g) {
    kv::Record o;
    o.set("control_type", int(r.u8()));
    o.set("control_time", timeReal(r));
    card(o, r, g, "control_card_number", "control_card_number_and_generation");
    o.set("download_period_begin_time", timeReal(r));
    o.set("download_period_end_time", timeReal(r));
    return o;
}

// ---- day ----

kv::Value cardIW(ByteReader& r, VuGen g, Log* log) {
    kv::Record o;
    o.set("card_holder_name", holderName(r, log));
    card(o, r, g, "full_card_number", "full_card_number_and_generation");
    o.set("card_expiry_date", timeReal(r));
    o.set("card_insertion_time", timeReal(r));
    o.set("vehicle_odometer_value_at_insertion", dd::odometer(r));
    o.set("card_slot_number", int(r.u8()));
    o.set("card_withdrawal_time", timeReal(r));
    o.set("vehicle_odometer_value_at_withdrawal", dd::odometer(r));
    kv::Record prev;
    prev.set("vehicle_registration_identification", dd::vehicleRegistration(r, log));
    prev.set("card_withdrawal_time", timeReal(r));
    if (isG2(g)) prev.set("vu_generation", int(r.u8()));
    o.set("previous_vehicle_info", std::move(prev));
    o.set("manual_input_flag", int(r.u8()));
    return o;
}

kv::Value placeDailyWorkPeriod(ByteReader& r, VuGen g) {
    kv::Record o;
    card(o, r, g, "full_card_number", "full_card_number_and_generation");
    o.set(g == VuGen::G2v2 ? "place_auth_record" : "place_record", placeRecord(r, g));
    return o;
}

kv::Value gnssAccumulatedDriving(ByteReader& r, VuGen g) {
    kv::Record o;
    o.set("time_stamp", timeReal(r));
    o.set("card_number_and_gen_driver_slot", dd::fullCardNumberAndGeneration(r));
    o.set("card_number_and_gen_codriver_slot", dd::fullCardNumberAndGeneration(r));
    if (g == VuGen::G2v2)
        o.set("gnss_place_auth_record", dd::gnssPlaceAuthRecord(r));
    else
        o.set("gnss_place_record", dd::gnssPlaceRecord(r));
    o.set("vehicle_odometer_value", dd::odometer(r));
    return o;
}

kv::Value borderCrossing(ByteReader& r) {
    kv::Record o;
    o.set("card_number_and_gen_driver_slot", dd::fullCardNumberAndGeneration(r));
    o.set("card_number_and_gen_codriver_slot", dd::fullCardNumberAndGeneration(r));
    o.set("country_left", int(r.u8()));
    o.set("country_entered", int(r.u8()));
    o.set("gnss_place_auth_record", dd::gnssPlaceAuthRecord(r));
    o.set("vehicle_odometer_value", dd::odometer(r));
    return o;
}

kv::Value loadUnload(ByteReader& r) {
    kv::Record o;
    o.set("time_stamp", timeReal(r));
    o.set("operation_type", int(r.u8()));
    o.set("card_number_and_gen_driver_slot", dd::fullCardNumberAndGeneration(r));
    o.set("card_number_and_gen_codriver_slot", dd::fullCardNumberAndGeneration(r));
    o.set("gnss_place_auth_record", dd::gnssPlaceAuthRecord(r));
    o.set("vehicle_odometer_value", dd::odometer(r));
    return o;
}

// ---- events and faults ----

namespace {

// Type, purpose, begin and end, then the four slot cards of an event or fault.
void eventHead(kv::Record& o, ByteReader& r, VuGen g, const char* prefix) {
    const std::string p(prefix);
    o.set(p + "_type", int(r.u8()));
    o.set(p + "_record_purpose", int(r.u8()));
    o.set(p + "_begin_time", timeReal(r));
    o.set(p + "_end_time", timeReal(r));
    card(o, r, g, "card_number_driver_slot_begin", "card_number_and_gen_driver_slot_begin");
    card(o, r, g, "card_number_codriver_slot_begin", "card_number_and_gen_codriver_slot_begin");
    card(o, r, g, "card_number_driver_slot_end", "card_number_and_gen_driver_slot_end");
    card(o, r, g, "card_number_codriver_slot_end", "card_number_and_gen_codriver_slot_end");
}

kv::Value manufacturerData(ByteReader& r) {
    kv::Record m;
    m.set("manufacturer_code", int(r.u8()));
    m.set("manufacturer_specific_error_code", dd::byteList(r, 3));
    return m;
}

}  // namespace

kv::Value event(ByteReader& r, VuGen g) {
    kv::Record o;
    eventHead(o, r, g, "event");
    o.set("similar_events_number", int(r.u8()));
    if (isG2(g)) o.set("manufacturer_specific_event_fault_data", manufacturerData(r));
    return o;
}

kv::Value fault(ByteReader& r, VuGen g) {
    kv::Record o;
    eventHead(o, r, g, "fault");
    if (isG2(g)) o.set("manufacturer_specific_event_fault_data", manufacturerData(r));
    return o;
}

kv::Value overSpeedingEvent(ByteReader& r, VuGen g) {
    kv::Record o;
    o.set("event_type", int(r.u8()));
    o.set("event_record_purpose", int(r.u8()));
    o.set("event_begin_time", timeReal(r));
    o.set("event_end_time", timeReal(r));
    o.set("max_speed_value", int(r.u8()));
    o.set("average_speed_value", int(r.u8()));
    card(o, r, g, "card_number_driver_slot_begin", "card_number_and_gen_driver_slot_begin");
    o.set("similar_events_number", int(r.u8()));
    return o;
}

kv::Value timeAdjustment(ByteReader& r, VuGen g, Log* log) {
    kv::Record o;
    o.set("old_time_value", timeReal(r));
    o.set("new_time_value", timeReal(r));
    o.set("workshop_name", name36(r, log));
    o.set("workshop_address", name36(r, log));
    card(o, r, g, "workshop_card_number", "workshop_card_number_and_generation");
    return o;
}

kv::Value powerSupplyInterruption(ByteReader& r) {
    kv::Record o;
    o.set("event_type", int(r.u8()));
    o.set("event_record_purpose", int(r.u8()));
    o.set("event_begin_time", timeReal(r));
    o.set("event_end_time", timeReal(r));
    o.set("card_number_and_gen_driver_slot_begin", dd::fullCardNumberAndGeneration(r));
    o.set("card_number_and_gen_driver_slot_end", dd::fullCardNumberAndGeneration(r));
    o.set("card_number_and_gen_codriver_slot_begin", dd::fullCardNumberAndGeneration(r));
    o.set("card_number_and_gen_codriver_slot_end", dd::fullCardNumberAndGeneration(r));
    o.set("similar_events_number", int(r.u8()));
    return o;
}

// ---- technical data ----

kv::Value identification(ByteReader& r, VuGen g, Log* log) {
    kv::Record o;
    o.set("vu_manufacturer_name", name36(r, log));
    o.set("vu_manufacturer_address", name36(r, log));
    o.set("vu_part_number", dd::ia5(r, 16));
    o.set("vu_serial_number", serial(r));
    kv::Record sw;
    sw.set("vu_software_version", dd::byteList(r, 4));
    sw.set("vu_soft_installation_date", timeReal(r));
    o.set("vu_software_identification", std::move(sw));
    o.set("vu_manufacturing_date", timeReal(r));
    o.set("vu_approval_number", dd::ia5(r, isG2(g) ? 16 : 8));
    if (isG2(g)) {
        o.set("vu_generation", int(r.u8()));
        o.set("vu_ability", int(r.u8()));
    }
    if (g == VuGen::G2v2) o.set("vu_digital_map_version", dd::ia5(r, 12));
    return o;
}

kv::Value sensorPairedG1(ByteReader& r, Log*) {
    kv::Record o;
    o.set("sensor_serial_number", serial(r));
    o.set("sensor_approval_number", dd::byteList(r, 8));
    o.set("sensor_pairing_date_first", timeReal(r));
    return o;
}

kv::Value sensorPairedRecord(ByteReader& r, Log*) {
    kv::Record o;
    o.set("sensor_serial_number", serial(r));
    o.set("sensor_approval_number", dd::byteList(r, 16));
    o.set("sensor_pairing_date", timeReal(r));
    return o;
}

kv::Value sensorExternalGnss(ByteReader& r, Log*) {
    kv::Record o;
    o.set("sensor_serial_number", serial(r));
    o.set("sensor_approval_number", dd::ia5(r, 16));
    o.set("sensor_coupling_date", timeReal(r));
    return o;
}

kv::Value calibration(ByteReader& r, VuGen g, Log* log) {
    kv::Record o;
    o.set("calibration_purpose", int(r.u8()));
    o.set("workshop_name", name36(r, log));
    o.set("workshop_address", name36(r, log));
    o.set("workshop_card_number", dd::fullCardNumber(r));
    o.set("workshop_card_expiry_date", timeReal(r));
    o.set("vehicle_identification_number", dd::ia5(r, 17));
    o.set("vehicle_registration_identification", dd::vehicleRegistration(r, log));
    o.set("w_vehicle_characteristic_constant", int(r.u16()));
    o.set("k_constant_of_recording_equipment", int(r.u16()));
    o.set("l_tyre_circumference", int(r.u16()));
    o.set("tyre_size", dd::ia5(r, 15));
    o.set("authorised_speed", int(r.u8()));
    o.set("old_odometer_value", dd::odometer(r));
    o.set("new_odometer_value", dd::odometer(r));
    o.set("old_time_value", timeReal(r));
    o.set("new_time_value", timeReal(r));
    o.set("next_calibration_date", timeReal(r));
    if (g == VuGen::G2) o.set("seal_data_vu", sealDataVu(r));
    if (g == VuGen::G2v2) {
        o.set("sensor_serial_number", serial(r));
        o.set("sensor_gnss_serial_number", serial(r));
        o.set("rcm_serial_number", serial(r));
        o.set("seal_data_vu", sealDataVu(r));
        o.set("by_default_load_type", int(r.u8()));
        o.set("calibration_country", int(r.u8()));
        o.set("calibration_country_timestamp", timeReal(r));
    }
    return o;
}

kv::Value cardRecord(ByteReader& r, Log*) {
    kv::Record o;
    o.set("card_number_and_generation_information", dd::fullCardNumberAndGeneration(r));
    o.set("card_extended_serial_number", serial(r));
    // The reference decoder's key spelling, which readers of this output expect.
    o.set("card_stucture_version", dd::byteList(r, 2));
    o.set("card_number", dd::ia5(r, 16));
    return o;
}

kv::Value itsConsent(ByteReader& r) {
    kv::Record o;
    o.set("card_number_and_gen", dd::fullCardNumberAndGeneration(r));
    o.set("consent", int(r.u8()));
    return o;
}

}  // namespace ddd::vu
