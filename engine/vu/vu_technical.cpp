/*
 * Builds the technical section from the unit's technical data blocks, reading the first-generation
 * key before the others. readBlock is called once per block with the same five accumulators:
 * identification and sensor come from the first block that has them, while calibrations, cards and
 * power interruptions add up over the blocks. The functions above it each shape one raw record or
 * field. Identification and sensor stay null when no block supplies them.
 */
#include <cstdio>
#include <string>

#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/tables.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/vu/vu_sections.h"

namespace kv {

namespace {

// The first record of a record array, owned.
Value firstOf(const Value& array) {
    Recs r = recs(array);
    return r.empty() ? Value() : r[0];
}

Value identification(const Record& id) {
    Record o;
    o.reserve(10);
    o.set("address", id.at("vu_manufacturer_address"));
    o.set("approval_number", bytesStr(id.at("vu_approval_number")));
    o.set("digital_map_version", bytesStr(id.at("vu_digital_map_version")));
    o.set("generation", num(id.at("vu_generation")));
    o.set("manufacturer", id.at("vu_manufacturer_name"));
    o.set("manufacturing_date", id.at("vu_manufacturing_date"));
    o.set("part_number", bytesStr(id.at("vu_part_number")));
    o.set("serial_number", num(get(id, "vu_serial_number", "serial_number")));
    o.set("software_installed", get(id, "vu_software_identification", "vu_soft_installation_date"));
    o.set("software_version", bytesStr(get(id, "vu_software_identification", "vu_software_version")));
    return Value(std::move(o));
}

Value sensor(const Record& sp) {
    Record o;
    o.reserve(3);
    o.set("approval_number", bytesStr(sp.at("sensor_approval_number")));
    // The first pairing date is preferred; the other key is read when that one holds nothing
    // usable.
    o.set("pairing_date", or_(sp.at("sensor_pairing_date_first"), sp.at("sensor_pairing_date")));
    o.set("serial_number", num(get(sp, "sensor_serial_number", "serial_number")));
    return Value(std::move(o));
}

// Tries the table first, so a listed code gets its own text even above 127. Unlisted codes above
// 127 are shown in hex, and the rest, including values that are no number, are given as plain
// text.
std::string calibrationPurpose(const Value& v) {
    auto code = toInt(v);
    if (!code) return pyStr(v);
    if (const std::string_view* t = calibrationPurposeTable().find(*code)) return std::string(*t);
    if (*code > 127) {
        char buf[96];
        // A code of 200 prints as 0xC8. In UTF-8 the fixed text takes 57 bytes and a 64-bit code
        // at most 16 digits, so with the closing zero at most 74 bytes of buf are used.
        std::snprintf(buf, sizeof buf, "Специфично за производителя (0x%02llX)", (unsigned long long)*code);
        return buf;
    }
    return pyStr(v);
}

// Text is only trimmed; a value of another kind is left to bytesStr.
Value tyreSize(const Value& v) {
    if (v.isString()) return Value(trim(v.asString()));
    return bytesStr(v);
}

// Sets the same 16 keys for each calibration, whatever the raw record lacks, so an incomplete
// record is kept and not dropped.
Value calibration(const Record& r) {
    Record o;
    o.reserve(16);
    o.set("address", r.at("workshop_address"));
    o.set("card", cardNo(r.at("workshop_card_number")));
    o.set("k", num(r.at("k_constant_of_recording_equipment")));
    o.set("l", num(r.at("l_tyre_circumference")));
    o.set("new_odometer", num(r.at("new_odometer_value")));
    o.set("new_time", r.at("new_time_value"));
    o.set("next_calibration", r.at("next_calibration_date"));
    o.set("old_odometer", num(r.at("old_odometer_value")));
    o.set("old_time", r.at("old_time_value"));
    o.set("purpose", calibrationPurpose(r.at("calibration_purpose")));
    o.set("registration", regID(r.at("vehicle_registration_identification")));
    o.set("speed", num(r.at("authorised_speed")));
    o.set("tyre", tyreSize(r.at("tyre_size")));
    o.set("vin", strip(r.at("vehicle_identification_number")));
    o.set("w", num(r.at("w_vehicle_characteristic_constant")));
    o.set("workshop", r.at("workshop_name"));
    return Value(std::move(o));
}

// Recognises a card number by its shape, not by the name of the field that holds it, so cardRecord
// needs no list of such fields.
bool holdsCardNumber(const Value& v) {
    const Record* r = v.record();
    return r && (r->has("card_number") || r->has("full_card_number"));
}

// Keeps the raw keys, unlike the other functions here, so a field added to the raw card record
// shows up in the summary without a change in this function.
Value cardRecord(const Record& r) {
    Record o;
    o.reserve(r.size());
    for (const auto& [key, value] : r) o.set(key, holdsCardNumber(value) ? cardNo(value) : numDeep(value));
    return Value(std::move(o));
}

Value powerInterruption(const Record& r) {
    Record o;
    o.reserve(2);
    o.set("begin", r.at("event_begin_time"));
    o.set("end", r.at("event_end_time"));
    return Value(std::move(o));
}

void readBlock(const Record& b, Value& ident, Value& sens, List& calibrations, List& cards, List& power) {
    // Null means no earlier block had an identification. Once set it is not replaced, so a later
    // block's identification is ignored; the sensor below follows the same rule.
    if (ident.isNull()) {
        // The direct field is tried first, then the first record of the array form.
        Value id = or_(b.at("vu_identification"), firstOf(b.at("vu_identification_record_array")));
        if (const Record* r = id.record()) ident = identification(*r);
    }
    if (sens.isNull()) {
        Value sp = or_(b.at("sensor_paired"), firstOf(b.at("vu_sensor_paired_record_array")));
        if (const Record* r = sp.record()) sens = sensor(*r);
    }
    const Value& g1 = get(b, "vu_calibration_data", "vu_calibration_records");
    // One form is read per block, not both, so a block that held its calibrations in both would
    // not list them twice.
    if (truthy(g1)) {
        for (const auto& c : orList(g1)) calibrations.push_back(calibration(orRecord(c)));
    } else {
        for (const auto& c : recs(b.at("vu_calibration_record_array")))
            calibrations.push_back(calibration(orRecord(c)));
    }
    for (const auto& c : recs(b.at("vu_card_record_array"))) cards.push_back(cardRecord(orRecord(c)));
    for (const auto& p : recs(b.at("vu_power_supply_interruption_record_array")))
        power.push_back(powerInterruption(orRecord(p)));
}

}  // namespace

Record vuTechnical(const Record& raw) {
    Value ident, sens;
    List calibrations, cards, power;
    // The order of the keys decides whose identification and sensor are kept, and in which order
    // the lists are filled.
    for (const char* key : {"vu_technical_data_1", "vu_technical_data_2", "vu_technical_data_2_v2"})
        for (const auto& b : orList(raw.at(key))) readBlock(orRecord(b), ident, sens, calibrations, cards, power);
    Record out;
    out.reserve(5);
    out.set("calibrations", std::move(calibrations));
    out.set("cards", std::move(cards));
    out.set("identification", std::move(ident));
    out.set("power_interruptions", std::move(power));
    out.set("sensor", std::move(sens));
    return out;
}

}  // namespace kv
