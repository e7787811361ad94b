#include "decoder/vu_fields.h"

#include <optional>
#include <string>

#include "decoder/card_activity.h"
#include "decoder/dd_types.h"

namespace ddd::vu {

namespace {

using dd::timeReal;
using dd::Time;
using Odometer = std::optional<int64_t>;

// A card named in a record: FullCardNumber (G1) or FullCardNumberAndGeneration (G2).
struct Card {
    bool g2 = false;
    dd::FullCardNumberAndGeneration number;
};

Card card(ByteReader& r, VuGen g) {
    Card c;
    c.g2 = isG2(g);
    if (c.g2)
        c.number = dd::fullCardNumberAndGeneration(r);
    else
        c.number.card = dd::fullCardNumber(r);
    return c;
}

// The card under g1Key or g2Key; both keys have the same place among a
// record's other keys.
void putCard(JsonOut& w, const Card& c, const char* g1Key, const char* g2Key) {
    if (c.g2)
        w.field(g2Key, c.number);
    else
        w.field(g1Key, c.number.card);
}

std::string name36(ByteReader& r, Log* log) { return dd::codePageText(r, 36, log); }

// ExtendedSerialNumber: FF-filled numbers of absent equipment are normal, so
// an undecodable month/year is not reported.
dd::ExtendedSerialNumber serial(ByteReader& r) { return dd::extendedSerialNumber(r, nullptr); }

}  // namespace

// ---- parts ----

void activityChange(ByteReader& r, JsonOut& w) { putActivityChange(w, r.u16()); }

void specificCondition(ByteReader& r, JsonOut& w) {
    const Time time = timeReal(r);
    w.beginObject();
    w.field("entry_time", time).field("specific_condition_type", int(r.u8()));
    w.endObject();
}

void downloadablePeriod(ByteReader& r, JsonOut& w) {
    const Time min = timeReal(r), max = timeReal(r);
    w.beginObject();
    w.field("max_downloadable_time", max).field("min_downloadable_time", min);
    w.endObject();
}

void sealDataVu(ByteReader& r, JsonOut& w) {
    w.beginArray();
    for (int i = 0; i < 5; ++i) {
        w.beginObject();
        w.key("seal_record").beginObject();
        w.field("equipment_type", int(r.u8()));
        w.key("extended_seal_identifier").beginObject();
        w.field("manufacturer_code", dd::byteList(r, 2));
        w.field("seal_identifier", dd::byteList(r, 8));
        w.endObject();
        w.endObject();
        w.endObject();
    }
    w.endArray();
}

void detailedSpeedBlock(ByteReader& r, JsonOut& w) {
    w.beginObject();
    w.field("speed_block_begin_date", timeReal(r));
    w.field("speeds_per_second", dd::byteList(r, 60));
    w.endObject();
}

void overSpeedingControl(ByteReader& r, JsonOut& w) {
    const Time last = timeReal(r), first = timeReal(r);
    const int number = r.u8();
    w.beginObject();
    w.field("first_overspeed_since", first).field("last_overspeed_control_time", last);
    w.field("number_of_overspeed_since", number);
    w.endObject();
}

void placeRecord(ByteReader& r, JsonOut& w, VuGen g) {
    const Time time = timeReal(r);
    const int type = r.u8(), country = r.u8(), region = r.u8();
    const Odometer odometer = dd::odometer(r);
    w.beginObject();
    w.field("daily_work_period_country", country).field("daily_work_period_region", region);
    if (g == VuGen::G2v2) w.field("entry_gnss_place_auth_record", dd::gnssPlaceAuthRecord(r));
    if (g == VuGen::G2) w.field("entry_gnss_place_record", dd::gnssPlaceRecord(r));
    w.field("entry_time", time).field("entry_type_daily_work_period", type);
    w.field("vehicle_odometer_value", odometer);
    w.endObject();
}

// ---- overview ----

void downloadActivity(ByteReader& r, JsonOut& w, VuGen g, Log* log) {
    const Time time = timeReal(r);
    const Card c = card(r, g);
    const std::string name = name36(r, log);
    w.beginObject();
    w.field("company_or_workshop_name", name).field("downloading_time", time);
    putCard(w, c, "full_card_number", "full_card_number_and_generation");
    w.endObject();
}

void companyLock(ByteReader& r, JsonOut& w, VuGen g, Log* log) {
    const Time in = timeReal(r), out = timeReal(r);
    const std::string name = name36(r, log);
    const std::string address = name36(r, log);
    const Card c = card(r, g);
    w.beginObject();
    w.field("company_address", address);
    putCard(w, c, "company_card_number", "company_card_number_and_generation");
    w.field("company_name", name).field("lock_in_time", in).field("lock_out_time", out);
    w.endObject();
}

void controlActivity(ByteReader& r, JsonOut& w, VuGen g) {
    const int type = r.u8();
    const Time time = timeReal(r);
    const Card c = card(r, g);
    const Time begin = timeReal(r), end = timeReal(r);
    w.beginObject();
    putCard(w, c, "control_card_number", "control_card_number_and_generation");
    w.field("control_time", time).field("control_type", type);
    w.field("download_period_begin_time", begin).field("download_period_end_time", end);
    w.endObject();
}

// ---- day ----

void cardIW(ByteReader& r, JsonOut& w, VuGen g, Log* log) {
    const std::string surname = name36(r, log);
    const std::string firstNames = name36(r, log);
    const Card c = card(r, g);
    const Time expiry = timeReal(r), insertion = timeReal(r);
    const Odometer odometerIn = dd::odometer(r);
    const int slot = r.u8();
    const Time withdrawal = timeReal(r);
    const Odometer odometerOut = dd::odometer(r);
    const dd::VehicleRegistration previous = dd::vehicleRegistration(r, log);
    const Time previousWithdrawal = timeReal(r);
    const int previousGeneration = isG2(g) ? r.u8() : 0;
    const int manual = r.u8();
    w.beginObject();
    w.field("card_expiry_date", expiry);
    w.key("card_holder_name").beginObject();
    w.field("holder_first_names", firstNames).field("holder_surname", surname);
    w.endObject();
    w.field("card_insertion_time", insertion).field("card_slot_number", slot).field("card_withdrawal_time", withdrawal);
    putCard(w, c, "full_card_number", "full_card_number_and_generation");
    w.field("manual_input_flag", manual);
    w.key("previous_vehicle_info").beginObject();
    w.field("card_withdrawal_time", previousWithdrawal).field("vehicle_registration_identification", previous);
    if (isG2(g)) w.field("vu_generation", previousGeneration);
    w.endObject();
    w.field("vehicle_odometer_value_at_insertion", odometerIn);
    w.field("vehicle_odometer_value_at_withdrawal", odometerOut);
    w.endObject();
}

void placeDailyWorkPeriod(ByteReader& r, JsonOut& w, VuGen g) {
    const Card c = card(r, g);
    w.beginObject();
    putCard(w, c, "full_card_number", "full_card_number_and_generation");
    w.key(g == VuGen::G2v2 ? "place_auth_record" : "place_record");
    placeRecord(r, w, g);
    w.endObject();
}

void gnssAccumulatedDriving(ByteReader& r, JsonOut& w, VuGen g) {
    const Time time = timeReal(r);
    const dd::FullCardNumberAndGeneration driver = dd::fullCardNumberAndGeneration(r);
    const dd::FullCardNumberAndGeneration codriver = dd::fullCardNumberAndGeneration(r);
    w.beginObject();
    w.field("card_number_and_gen_codriver_slot", codriver).field("card_number_and_gen_driver_slot", driver);
    if (g == VuGen::G2v2)
        w.field("gnss_place_auth_record", dd::gnssPlaceAuthRecord(r));
    else
        w.field("gnss_place_record", dd::gnssPlaceRecord(r));
    w.field("time_stamp", time).field("vehicle_odometer_value", dd::odometer(r));
    w.endObject();
}

void borderCrossing(ByteReader& r, JsonOut& w) {
    const dd::FullCardNumberAndGeneration driver = dd::fullCardNumberAndGeneration(r);
    const dd::FullCardNumberAndGeneration codriver = dd::fullCardNumberAndGeneration(r);
    const int left = r.u8(), entered = r.u8();
    w.beginObject();
    w.field("card_number_and_gen_codriver_slot", codriver).field("card_number_and_gen_driver_slot", driver);
    w.field("country_entered", entered).field("country_left", left);
    w.field("gnss_place_auth_record", dd::gnssPlaceAuthRecord(r));
    w.field("vehicle_odometer_value", dd::odometer(r));
    w.endObject();
}

void loadUnload(ByteReader& r, JsonOut& w) {
    const Time time = timeReal(r);
    const int type = r.u8();
    const dd::FullCardNumberAndGeneration driver = dd::fullCardNumberAndGeneration(r);
    const dd::FullCardNumberAndGeneration codriver = dd::fullCardNumberAndGeneration(r);
    const dd::GnssPlaceRecord place = dd::gnssPlaceAuthRecord(r);
    w.beginObject();
    w.field("card_number_and_gen_codriver_slot", codriver).field("card_number_and_gen_driver_slot", driver);
    w.field("gnss_place_auth_record", place).field("operation_type", type).field("time_stamp", time);
    w.field("vehicle_odometer_value", dd::odometer(r));
    w.endObject();
}

// ---- events and faults ----

namespace {

// Type, purpose, begin and end, then the four slot cards of an event or fault.
struct EventHead {
    int type = 0, purpose = 0;
    Time begin, end;
    Card driverBegin, codriverBegin, driverEnd, codriverEnd;
};

EventHead eventHead(ByteReader& r, VuGen g) {
    EventHead h;
    h.type = r.u8();
    h.purpose = r.u8();
    h.begin = timeReal(r);
    h.end = timeReal(r);
    h.driverBegin = card(r, g);
    h.codriverBegin = card(r, g);
    h.driverEnd = card(r, g);
    h.codriverEnd = card(r, g);
    return h;
}

// The cards, then <prefix>_begin_time, _end_time, _record_purpose, _type.
void putEventHead(JsonOut& w, const EventHead& h, const std::string& p) {
    putCard(w, h.codriverBegin, "card_number_codriver_slot_begin", "card_number_and_gen_codriver_slot_begin");
    putCard(w, h.codriverEnd, "card_number_codriver_slot_end", "card_number_and_gen_codriver_slot_end");
    putCard(w, h.driverBegin, "card_number_driver_slot_begin", "card_number_and_gen_driver_slot_begin");
    putCard(w, h.driverEnd, "card_number_driver_slot_end", "card_number_and_gen_driver_slot_end");
    w.field(p + "_begin_time", h.begin).field(p + "_end_time", h.end);
    w.field(p + "_record_purpose", h.purpose).field(p + "_type", h.type);
}

void manufacturerData(ByteReader& r, JsonOut& w) {
    w.beginObject();
    w.field("manufacturer_code", int(r.u8()));
    w.field("manufacturer_specific_error_code", dd::byteList(r, 3));
    w.endObject();
}

}  // namespace

void event(ByteReader& r, JsonOut& w, VuGen g) {
    const EventHead h = eventHead(r, g);
    const int similar = r.u8();
    w.beginObject();
    putEventHead(w, h, "event");
    if (isG2(g)) {
        w.key("manufacturer_specific_event_fault_data");
        manufacturerData(r, w);
    }
    w.field("similar_events_number", similar);
    w.endObject();
}

void fault(ByteReader& r, JsonOut& w, VuGen g) {
    const EventHead h = eventHead(r, g);
    w.beginObject();
    putEventHead(w, h, "fault");
    if (isG2(g)) {
        w.key("manufacturer_specific_event_fault_data");
        manufacturerData(r, w);
    }
    w.endObject();
}

void overSpeedingEvent(ByteReader& r, JsonOut& w, VuGen g) {
    const int type = r.u8(), purpose = r.u8();
    const Time begin = timeReal(r), end = timeReal(r);
    const int max = r.u8(), average = r.u8();
    const Card c = card(r, g);
    const int similar = r.u8();
    w.beginObject();
    w.field("average_speed_value", average);
    putCard(w, c, "card_number_driver_slot_begin", "card_number_and_gen_driver_slot_begin");
    w.field("event_begin_time", begin).field("event_end_time", end);
    w.field("event_record_purpose", purpose).field("event_type", type);
    w.field("max_speed_value", max).field("similar_events_number", similar);
    w.endObject();
}

void timeAdjustment(ByteReader& r, JsonOut& w, VuGen g, Log* log) {
    const Time oldTime = timeReal(r), newTime = timeReal(r);
    const std::string name = name36(r, log);
    const std::string address = name36(r, log);
    const Card c = card(r, g);
    w.beginObject();
    w.field("new_time_value", newTime).field("old_time_value", oldTime).field("workshop_address", address);
    putCard(w, c, "workshop_card_number", "workshop_card_number_and_generation");
    w.field("workshop_name", name);
    w.endObject();
}

void powerSupplyInterruption(ByteReader& r, JsonOut& w) {
    const int type = r.u8(), purpose = r.u8();
    const Time begin = timeReal(r), end = timeReal(r);
    const dd::FullCardNumberAndGeneration driverBegin = dd::fullCardNumberAndGeneration(r);
    const dd::FullCardNumberAndGeneration driverEnd = dd::fullCardNumberAndGeneration(r);
    const dd::FullCardNumberAndGeneration codriverBegin = dd::fullCardNumberAndGeneration(r);
    const dd::FullCardNumberAndGeneration codriverEnd = dd::fullCardNumberAndGeneration(r);
    const int similar = r.u8();
    w.beginObject();
    w.field("card_number_and_gen_codriver_slot_begin", codriverBegin);
    w.field("card_number_and_gen_codriver_slot_end", codriverEnd);
    w.field("card_number_and_gen_driver_slot_begin", driverBegin);
    w.field("card_number_and_gen_driver_slot_end", driverEnd);
    w.field("event_begin_time", begin).field("event_end_time", end);
    w.field("event_record_purpose", purpose).field("event_type", type);
    w.field("similar_events_number", similar);
    w.endObject();
}

// ---- technical data ----

void identification(ByteReader& r, JsonOut& w, VuGen g, Log* log) {
    const std::string name = name36(r, log);
    const std::string address = name36(r, log);
    const std::string part = dd::ia5(r, 16);
    const dd::ExtendedSerialNumber serialNumber = serial(r);
    const dd::ByteList software = dd::byteList(r, 4);
    const Time installed = timeReal(r), manufactured = timeReal(r);
    const std::string approval = dd::ia5(r, isG2(g) ? 16 : 8);
    int generation = 0, ability = 0;
    if (isG2(g)) {
        generation = r.u8();
        ability = r.u8();
    }
    w.beginObject();
    if (isG2(g)) w.field("vu_ability", ability);
    w.field("vu_approval_number", approval);
    if (g == VuGen::G2v2) w.field("vu_digital_map_version", dd::ia5(r, 12));
    if (isG2(g)) w.field("vu_generation", generation);
    w.field("vu_manufacturer_address", address).field("vu_manufacturer_name", name);
    w.field("vu_manufacturing_date", manufactured).field("vu_part_number", part);
    w.field("vu_serial_number", serialNumber);
    w.key("vu_software_identification").beginObject();
    w.field("vu_soft_installation_date", installed).field("vu_software_version", software);
    w.endObject();
    w.endObject();
}

namespace {

// The three sensor records: serial number, approval number, a date.
template <class Approval>
void sensor(JsonOut& w, const dd::ExtendedSerialNumber& s, const Approval& approval, const char* dateKey, Time date) {
    w.beginObject();
    w.field("sensor_approval_number", approval).field(dateKey, date).field("sensor_serial_number", s);
    w.endObject();
}

}  // namespace

void sensorPairedG1(ByteReader& r, JsonOut& w, Log*) {
    const dd::ExtendedSerialNumber s = serial(r);
    const dd::ByteList approval = dd::byteList(r, 8);
    sensor(w, s, approval, "sensor_pairing_date_first", timeReal(r));
}

void sensorPairedRecord(ByteReader& r, JsonOut& w, Log*) {
    const dd::ExtendedSerialNumber s = serial(r);
    const dd::ByteList approval = dd::byteList(r, 16);
    sensor(w, s, approval, "sensor_pairing_date", timeReal(r));
}

void sensorExternalGnss(ByteReader& r, JsonOut& w, Log*) {
    const dd::ExtendedSerialNumber s = serial(r);
    const std::string approval = dd::ia5(r, 16);
    sensor(w, s, approval, "sensor_coupling_date", timeReal(r));
}

void calibration(ByteReader& r, JsonOut& w, VuGen g, Log* log) {
    JsonFields o;
    put(o.add("calibration_purpose"), int(r.u8()));
    put(o.add("workshop_name"), name36(r, log));
    put(o.add("workshop_address"), name36(r, log));
    put(o.add("workshop_card_number"), dd::fullCardNumber(r));
    put(o.add("workshop_card_expiry_date"), timeReal(r));
    put(o.add("vehicle_identification_number"), dd::ia5(r, 17));
    put(o.add("vehicle_registration_identification"), dd::vehicleRegistration(r, log));
    put(o.add("w_vehicle_characteristic_constant"), int(r.u16()));
    put(o.add("k_constant_of_recording_equipment"), int(r.u16()));
    put(o.add("l_tyre_circumference"), int(r.u16()));
    put(o.add("tyre_size"), dd::ia5(r, 15));
    put(o.add("authorised_speed"), int(r.u8()));
    put(o.add("old_odometer_value"), dd::odometer(r));
    put(o.add("new_odometer_value"), dd::odometer(r));
    put(o.add("old_time_value"), timeReal(r));
    put(o.add("new_time_value"), timeReal(r));
    put(o.add("next_calibration_date"), timeReal(r));
    if (g == VuGen::G2) sealDataVu(r, o.add("seal_data_vu"));
    if (g == VuGen::G2v2) {
        put(o.add("sensor_serial_number"), serial(r));
        put(o.add("sensor_gnss_serial_number"), serial(r));
        put(o.add("rcm_serial_number"), serial(r));
        sealDataVu(r, o.add("seal_data_vu"));
        put(o.add("by_default_load_type"), int(r.u8()));
        put(o.add("calibration_country"), int(r.u8()));
        put(o.add("calibration_country_timestamp"), timeReal(r));
    }
    o.writeTo(w);
}

void cardRecord(ByteReader& r, JsonOut& w, Log*) {
    const dd::FullCardNumberAndGeneration number = dd::fullCardNumberAndGeneration(r);
    const dd::ExtendedSerialNumber s = serial(r);
    const dd::ByteList version = dd::byteList(r, 2);
    w.beginObject();
    w.field("card_extended_serial_number", s).field("card_number", dd::ia5(r, 16));
    w.field("card_number_and_generation_information", number);
    // The reference decoder's key spelling, which readers of this output expect.
    w.field("card_stucture_version", version);
    w.endObject();
}

void itsConsent(ByteReader& r, JsonOut& w) {
    const dd::FullCardNumberAndGeneration number = dd::fullCardNumberAndGeneration(r);
    w.beginObject();
    w.field("card_number_and_gen", number).field("consent", int(r.u8()));
    w.endObject();
}

}  // namespace ddd::vu
