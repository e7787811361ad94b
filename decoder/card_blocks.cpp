#include "decoder/card_blocks.h"

#include <functional>

#include "decoder/card_activity.h"
#include "decoder/dd_types.h"
#include "decoder/decode.h"

namespace ddd {

namespace {

using RecordFn = std::function<kv::Value(ByteReader&)>;

// The rest of r as records of recSize bytes each.
kv::List recordList(ByteReader& r, size_t recSize, const RecordFn& fn) {
    if (r.remaining() % recSize != 0)
        throw ReadError(std::to_string(r.remaining()) + " record bytes are not a whole number of " +
                        std::to_string(recSize) + "-byte records");
    kv::List out;
    out.reserve(r.remaining() / recSize);
    while (!r.atEnd()) {
        ByteReader one = r.sub(recSize);
        out.push_back(fn(one));
    }
    return out;
}

// A pointer to the newest record followed by the record list.
kv::Record cyclicList(ByteReader& r, size_t pointerSize, const char* pointerKey, const char* listKey,
                      size_t recSize, const RecordFn& fn) {
    kv::Record out;
    const uint64_t newest = r.uint_n(pointerSize);
    out.set(pointerKey, int64_t(newest));
    kv::List records = recordList(r, recSize, fn);
    if (!records.empty() && newest >= records.size())
        throw ReadError(std::string(pointerKey) + " " + std::to_string(newest) + " is outside the " +
                        std::to_string(records.size()) + " records");
    out.set(listKey, records.empty() ? kv::Value() : kv::Value(std::move(records)));
    return out;
}

// ---- identification of the card and the chip ----

kv::Record iccIdentification(ByteReader& r, Log& log) {
    kv::Record out;
    out.set("clock_stop", int(r.u8()));
    out.set("card_extended_serial_number", dd::extendedSerialNumber(r, &log));
    out.set("card_approval_number", dd::ia5(r, 8));
    out.set("card_personaliser_id", int(r.u8()));
    kv::Record embedder;
    embedder.set("country_code", dd::ia5(r, 2));
    embedder.set("module_embedder", dd::bcdNumber(r, 2, &log));
    embedder.set("manufacturer_information", int(r.u8()));
    out.set("embedder_ic_assembler_id", std::move(embedder));
    out.set("ic_identifier", dd::byteList(r, 2));
    return out;
}

kv::Record chipIdentification(ByteReader& r) {
    kv::Record out;
    out.set("ic_serial_number", dd::byteList(r, 4));
    out.set("ic_manufacturing_reference", dd::byteList(r, 4));
    return out;
}

kv::Record applicationIdentification(ByteReader& r, int gen) {
    kv::Record out;
    out.set("type_of_tachograph_card_id", int(r.u8()));
    out.set("card_structure_version", dd::byteList(r, 2));
    out.set("no_of_events_per_type", int(r.u8()));
    out.set("no_of_faults_per_type", int(r.u8()));
    out.set("activity_structure_length", int(r.u16()));
    out.set("no_of_card_vehicle_records", int(r.u16()));
    if (gen == 1) {
        out.set("no_of_card_place_records", int(r.u8()));
    } else {
        out.set("no_of_card_place_records", int(r.u16()));
        out.set("no_of_gnss_ad_records", int(r.u16()));
        out.set("no_of_specific_condition_records", int(r.u16()));
        out.set("no_of_card_vehicle_unit_records", int(r.u16()));
    }
    return out;
}

kv::Record applicationIdentificationV2(ByteReader& r) {
    kv::Record out;
    out.set("length_of_following_data", int(r.u16()));
    out.set("no_of_border_crossing_records", int(r.u16()));
    out.set("no_of_load_unload_records", int(r.u16()));
    out.set("no_of_load_type_entry_records", int(r.u16()));
    out.set("vu_configuration_length_range", int(r.u16()));
    return out;
}

kv::Record identification(ByteReader& r, Log& log) {
    kv::Record card;
    card.set("card_issuing_member_state", int(r.u8()));
    card.set("card_number", dd::ia5(r, 16));
    card.set("card_issuing_authority_name", dd::codePageText(r, 36, &log));
    card.set("card_issue_date", dd::timeReal(r));
    card.set("card_validity_begin", dd::timeReal(r));
    card.set("card_expiry_date", dd::timeReal(r));
    kv::Record name;
    name.set("holder_surname", dd::codePageText(r, 36, &log));
    name.set("holder_first_names", dd::codePageText(r, 36, &log));
    kv::Record holder;
    holder.set("card_holder_name", std::move(name));
    holder.set("card_holder_birth_date", dd::datef(r));
    holder.set("card_holder_preferred_language", dd::ia5(r, 2));
    kv::Record out;
    out.set("card_identification", std::move(card));
    out.set("driver_card_holder_identification", std::move(holder));
    return out;
}

kv::Record drivingLicence(ByteReader& r, Log& log) {
    kv::Record out;
    out.set("driving_licence_issuing_authority", dd::codePageText(r, 36, &log));
    out.set("driving_licence_issuing_nation", int(r.u8()));
    out.set("driving_licence_number", dd::ia5(r, 16));
    return out;
}

// ---- events and faults: fixed groups of 24-byte records ----

kv::Record eventsOrFaults(ByteReader& r, size_t groups, const std::string& p, Log& log) {
    const size_t total = r.remaining();
    if (total % (groups * 24) != 0)
        throw ReadError(std::to_string(total) + " bytes do not split into " + std::to_string(groups) +
                        " groups of 24-byte records");
    const size_t perGroup = total / groups;
    kv::List arr;
    for (size_t g = 0; g < groups; ++g) {
        ByteReader gr = r.sub(perGroup);
        kv::List records = recordList(gr, 24, [&](ByteReader& x) {
            kv::Record e;
            e.set(p + "_type", int(x.u8()));
            e.set(p + "_begin_time", dd::timeReal(x));
            e.set(p + "_end_time", dd::timeReal(x));
            e.set(p + "_vehicle_registration", dd::vehicleRegistration(x, &log));
            return kv::Value(std::move(e));
        });
        kv::Record group;
        group.set("card_" + p + "_records", records.empty() ? kv::Value() : kv::Value(std::move(records)));
        arr.push_back(std::move(group));
    }
    kv::Record out;
    out.set("card_" + p + "_records_array", std::move(arr));
    return out;
}

// ---- vehicles, places and the other record lists ----

kv::Record vehiclesUsed(ByteReader& r, int gen, Log& log) {
    return cyclicList(r, 2, "vehicle_pointer_newest_record", "card_vehicle_records", gen == 1 ? 31 : 48,
                      [&](ByteReader& x) {
                          kv::Record v;
                          v.set("vehicle_odometer_begin", dd::odometer(x));
                          v.set("vehicle_odometer_end", dd::odometer(x));
                          v.set("vehicle_first_use", dd::timeReal(x));
                          v.set("vehicle_last_use", dd::timeReal(x));
                          v.set("vehicle_registration", dd::vehicleRegistration(x, &log));
                          v.set("vu_data_block_counter", dd::bcdNumber(x, 2, &log));
                          if (gen != 1) v.set("vehicle_identification_number", dd::ia5(x, 17));
                          return kv::Value(std::move(v));
                      });
}

kv::Record places(ByteReader& r, int gen) {
    return cyclicList(r, gen == 1 ? 1 : 2, "place_pointer_newest_record", "place_records", gen == 1 ? 10 : 21,
                      [&](ByteReader& x) {
                          kv::Record p;
                          p.set("entry_time", dd::timeReal(x));
                          p.set("entry_type_daily_work_period", int(x.u8()));
                          p.set("daily_work_period_country", int(x.u8()));
                          p.set("daily_work_period_region", int(x.u8()));
                          p.set("vehicle_odometer_value", dd::odometer(x));
                          if (gen != 1) p.set("entry_gnss_place_record", dd::gnssPlaceRecord(x));
                          return kv::Value(std::move(p));
                      });
}

kv::Record currentUse(ByteReader& r, Log& log) {
    kv::Record out;
    out.set("session_open_time", dd::timeReal(r));
    out.set("session_open_vehicle", dd::vehicleRegistration(r, &log));
    return out;
}

kv::Record controlActivity(ByteReader& r, Log& log) {
    kv::Record out;
    out.set("control_type", int(r.u8()));
    out.set("control_time", dd::timeReal(r));
    out.set("control_card_number", dd::fullCardNumber(r));
    out.set("control_vehicle_registration", dd::vehicleRegistration(r, &log));
    out.set("control_download_period_begin", dd::timeReal(r));
    out.set("control_download_period_end", dd::timeReal(r));
    return out;
}

kv::Value specificCondition(ByteReader& x) {
    kv::Record s;
    s.set("entry_time", dd::timeReal(x));
    s.set("specific_condition_type", int(x.u8()));
    return s;
}

kv::Record specificConditions(ByteReader& r, int gen) {
    if (gen != 1)
        return cyclicList(r, 2, "condition_pointer_newest_record", "specific_condition_records", 5, specificCondition);
    kv::Record out;  // first generation: no pointer
    kv::List records = recordList(r, 5, specificCondition);
    out.set("specific_condition_records", records.empty() ? kv::Value() : kv::Value(std::move(records)));
    return out;
}

kv::Record vehicleUnitsUsed(ByteReader& r) {
    return cyclicList(r, 2, "vehicle_unit_pointer_newest_record", "card_vehicle_unit_records", 10, [](ByteReader& x) {
        kv::Record v;
        v.set("time_stamp", dd::timeReal(x));
        v.set("manufacturer_code", int(x.u8()));
        v.set("device_id", int(x.u8()));
        v.set("vu_software_version", dd::byteList(x, 4));
        return kv::Value(std::move(v));
    });
}

kv::Record gnssAccumulatedDriving(ByteReader& r) {
    return cyclicList(r, 2, "gnss_ad_pointer_newest_record", "gnss_accumulated_driving_records", 18,
                      [](ByteReader& x) {
                          kv::Record g;
                          g.set("time_stamp", dd::timeReal(x));
                          g.set("gnss_place_record", dd::gnssPlaceRecord(x));
                          g.set("vehicle_odometer_value", dd::odometer(x));
                          return kv::Value(std::move(g));
                      });
}

kv::Record authStatusList(ByteReader& r, const char* pointerKey, const char* listKey, const char* timeKey) {
    return cyclicList(r, 2, pointerKey, listKey, 5, [timeKey](ByteReader& x) {
        kv::Record a;
        a.set(timeKey, dd::timeReal(x));
        a.set("authentication_status", int(x.u8()));
        return kv::Value(std::move(a));
    });
}

kv::Record borderCrossings(ByteReader& r) {
    return cyclicList(r, 2, "border_crossing_pointer_newest_record", "card_border_crossing_records", 17,
                      [](ByteReader& x) {
                          kv::Record b;
                          b.set("country_left", int(x.u8()));
                          b.set("country_entered", int(x.u8()));
                          b.set("gnss_place_auth_record", dd::gnssPlaceAuthRecord(x));
                          b.set("vehicle_odometer_value", dd::odometer(x));
                          return kv::Value(std::move(b));
                      });
}

kv::Record loadUnloadOperations(ByteReader& r) {
    return cyclicList(r, 2, "load_unload_pointer_newest_record", "card_load_unload_records", 20, [](ByteReader& x) {
        kv::Record l;
        l.set("timestamp", dd::timeReal(x));
        l.set("operation_type", int(x.u8()));
        l.set("gnss_place_auth_record", dd::gnssPlaceAuthRecord(x));
        l.set("vehicle_odometer_value", dd::odometer(x));
        return kv::Value(std::move(l));
    });
}

kv::Record loadTypeEntries(ByteReader& r) {
    return cyclicList(r, 2, "load_type_entry_pointer_newest_record", "card_load_type_entry_records", 5,
                      [](ByteReader& x) {
                          kv::Record l;
                          l.set("timestamp", dd::timeReal(x));
                          l.set("load_type_entered", int(x.u8()));
                          return kv::Value(std::move(l));
                      });
}

kv::Record vuConfiguration(ByteReader& r) {
    kv::Record out;
    const size_t n = r.remaining();
    out.set("configuration", n ? kv::Value(dd::base64(r.data(), n)) : kv::Value());
    r.skip(n);
    return out;
}

}  // namespace

std::string cardBlockKey(uint16_t fid, int gen) {
    const char* suffix = gen == 1 ? "_1" : "_2";
    auto both = [&](const char* base) { return std::string(base) + suffix; };
    auto g2only = [&](const char* base) { return gen == 2 ? std::string(base) : std::string(); };
    switch (fid) {
    case 0x0002: return both("card_icc_identification");
    case 0x0005: return both("card_chip_identification");
    case 0x0501: return both("driver_card_application_identification");
    case 0x0502: return both("card_event_data");
    case 0x0503: return both("card_fault_data");
    case 0x0504: return both("card_driver_activity");
    case 0x0505: return both("card_vehicles_used");
    case 0x0506: return both("card_place_daily_work_period");
    case 0x0507: return both("card_current_use");
    case 0x0508: return both("card_control_activity_data_record");
    case 0x050E: return both("last_card_download");
    case 0x0520: return both("card_identification_and_driver_card_holder_identification");
    case 0x0521: return both("card_driving_licence_information");
    case 0x0522: return both("specific_conditions");
    case 0x0523: return g2only("card_vehicle_units_used");
    case 0x0524: return g2only("gnss_accumulated_driving");
    case 0x0525: return g2only("driver_card_application_identification_v2");
    case 0x0526: return g2only("card_place_auth_daily_work_period");
    case 0x0527: return g2only("gnss_auth_accumulated_driving");
    case 0x0528: return g2only("card_border_crossings");
    case 0x0529: return g2only("card_load_unload_operations");
    case 0x0530: return g2only("card_load_type_entries");
    case 0x0540: return g2only("vu_configuration");
    case 0xC100: return gen == 1 ? "card_certificate" : "card_ma_certificate";
    case 0xC101: return g2only("card_sign_certificate");
    case 0xC108: return gen == 1 ? "member_state_certificate" : "ca_certificate";
    case 0xC109: return g2only("link_certificate");
    default: return "";
    }
}

BlockKind cardBlockKind(uint16_t fid) {
    return (fid & 0xFF00) == 0xC100 ? BlockKind::Certificate : BlockKind::Data;
}

kv::Record decodeCardBlock(const CardEf& ef, Log& log) {
    ByteReader r(ef.data, ef.size);
    const int gen = ef.generation();
    switch (ef.fid) {
    case 0x0002: return iccIdentification(r, log);
    case 0x0005: return chipIdentification(r);
    case 0x0501: return applicationIdentification(r, gen);
    case 0x0502: return eventsOrFaults(r, gen == 1 ? 6 : 11, "event", log);
    case 0x0503: return eventsOrFaults(r, 2, "fault", log);
    case 0x0504: return decodeDriverActivity(ef.data, ef.size, ef.offset, log);
    case 0x0505: return vehiclesUsed(r, gen, log);
    case 0x0506: return places(r, gen);
    case 0x0507: return currentUse(r, log);
    case 0x0508: return controlActivity(r, log);
    case 0x050E: {
        kv::Record out;
        out.set("last_card_download", dd::timeReal(r));
        return out;
    }
    case 0x0520: return identification(r, log);
    case 0x0521: return drivingLicence(r, log);
    case 0x0522: return specificConditions(r, gen);
    case 0x0523: return vehicleUnitsUsed(r);
    case 0x0524: return gnssAccumulatedDriving(r);
    case 0x0525: return applicationIdentificationV2(r);
    case 0x0526:
        return authStatusList(r, "place_auth_pointer_newest_record", "place_auth_status_records", "entry_time");
    case 0x0527:
        return authStatusList(r, "gnss_auth_ad_pointer_newest_record", "gnss_auth_status_ad_records", "time_stamp");
    case 0x0528: return borderCrossings(r);
    case 0x0529: return loadUnloadOperations(r);
    case 0x0530: return loadTypeEntries(r);
    case 0x0540: return vuConfiguration(r);
    default: return {};
    }
}

kv::Record signatureBlock(const CardEf& ef) {
    kv::Record out;
    if (!ef.signature) return out;
    if (ef.generation() == 1)
        out.set("signature", dd::byteList(ef.signature, ef.signatureSize));
    else
        out.set("signature", dd::base64(ef.signature, ef.signatureSize));
    return out;
}

}  // namespace ddd
