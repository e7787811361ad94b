#include "decoder/vu_record_array.h"

#include <vector>

#include "decoder/dd_types.h"
#include "decoder/decode.h"
#include "decoder/vu_fields.h"
#include "decoder/vu_transfer.h"

namespace ddd::vu {

namespace {

using ReadFn = kv::Value (*)(ByteReader&, Log*);

// One known layout of a record type: its size and the array's output key.
struct Layout {
    uint16_t size;
    const char* key;
    ReadFn read;
};

// How the whole array is rendered when its records are not objects.
enum class Shape { Records, Base64Bytes, Certificate, Signature };

struct TypeInfo {
    uint8_t type;
    const char* name;
    Shape shape;
    std::vector<Layout> layouts;  // ascending by size; empty for any-size shapes
    const char* anySizeKey = nullptr;
};

constexpr VuGen G2 = VuGen::G2, V2 = VuGen::G2v2;

const std::vector<TypeInfo>& typeTable() {
    static const std::vector<TypeInfo> table = {
        {0x01, "ActivityChangeInfo", Shape::Records,
         {{2, "vu_activity_daily_record_array", [](ByteReader& r, Log*) { return activityChange(r); }}}},
        {0x02, "CardSlotsStatus", Shape::Base64Bytes, {}, "card_slots_status_record_array"},
        {0x03, "CurrentDateTime", Shape::Records,
         {{4, "current_date_time_record_array", [](ByteReader& r, Log*) { return dd::timeReal(r); }}}},
        {0x04, "MemberStateCertificate", Shape::Certificate, {}, "member_state_certificate_record_array"},
        {0x05, "OdometerValueMidnight", Shape::Records,
         {{3, "odometer_value_midnight_record_array", [](ByteReader& r, Log*) { return dd::odometer(r); }}}},
        {0x06, "DateOfDayDownloaded", Shape::Records,
         {{4, "date_of_day_downloaded_record_array", [](ByteReader& r, Log*) { return dd::timeReal(r); }}}},
        {0x08, "Signature", Shape::Signature, {}, "signature_record_array"},
        {0x09, "SpecificConditionRecord", Shape::Records,
         {{5, "vu_specific_condition_record_array", [](ByteReader& r, Log*) { return specificCondition(r); }}}},
        {0x0A, "VehicleIdentificationNumber", Shape::Records,
         {{17, "vehicle_identification_number_record_array",
           [](ByteReader& r, Log*) { return kv::Value(dd::ia5(r, 17)); }}}},
        {0x0B, "VehicleRegistrationNumber", Shape::Records,
         {{14, "vehicle_registration_number_record_array",
           [](ByteReader& r, Log* l) { return kv::Value(dd::codePageText(r, 14, l)); }},
          {15, "vehicle_registration_identification_record_array",
           [](ByteReader& r, Log* l) { return dd::vehicleRegistration(r, l); }}}},
        {0x0C, "VuCalibrationRecord", Shape::Records,
         {{167, "vu_calibration_record_array", [](ByteReader& r, Log* l) { return calibration(r, VuGen::G1, l); }},
          {222, "vu_calibration_record_array", [](ByteReader& r, Log* l) { return calibration(r, G2, l); }},
          {252, "vu_calibration_record_array", [](ByteReader& r, Log* l) { return calibration(r, V2, l); }}}},
        {0x0D, "VuCardIWRecord", Shape::Records,
         {{131, "vu_card_iw_record_array", [](ByteReader& r, Log* l) { return cardIW(r, G2, l); }}}},
        {0x0E, "VuCardRecord", Shape::Records,
         {{45, "vu_card_record_array", [](ByteReader& r, Log* l) { return cardRecord(r, l); }}}},
        {0x0F, "VuCertificate", Shape::Certificate, {}, "vu_certificate_record_array"},
        {0x10, "VuCompanyLocksRecord", Shape::Records,
         {{99, "vu_company_locks_record_array", [](ByteReader& r, Log* l) { return companyLock(r, G2, l); }}}},
        {0x11, "VuControlActivityRecord", Shape::Records,
         {{32, "vu_control_activity_record_array", [](ByteReader& r, Log*) { return controlActivity(r, G2); }}}},
        {0x12, "VuDetailedSpeedBlock", Shape::Records,
         {{64, "vu_detailed_speed_block_record_array", [](ByteReader& r, Log*) { return detailedSpeedBlock(r); }}}},
        {0x13, "VuDownloadablePeriod", Shape::Records,
         {{8, "vu_downloadable_period_record_array", [](ByteReader& r, Log*) { return downloadablePeriod(r); }}}},
        {0x14, "VuDownloadActivityData", Shape::Records,
         {{59, "vu_download_activity_data_record_array",
           [](ByteReader& r, Log* l) { return downloadActivity(r, G2, l); }}}},
        {0x15, "VuEventRecord", Shape::Records,
         {{91, "vu_event_record_array", [](ByteReader& r, Log*) { return event(r, G2); }}}},
        {0x16, "VuGNSSADRecord", Shape::Records,
         {{56, "vu_gnss_ad_record_array", [](ByteReader& r, Log*) { return gnssAccumulatedDriving(r, G2); }},
          {57, "vu_gnss_ad_record_array", [](ByteReader& r, Log*) { return gnssAccumulatedDriving(r, V2); }}}},
        {0x17, "VuITSConsentRecord", Shape::Records,
         {{20, "vu_its_consent_record_array", [](ByteReader& r, Log*) { return itsConsent(r); }}}},
        {0x18, "VuFaultRecord", Shape::Records,
         {{90, "vu_fault_record_array", [](ByteReader& r, Log*) { return fault(r, G2); }}}},
        {0x19, "VuIdentification", Shape::Records,
         {{126, "vu_identification_record_array", [](ByteReader& r, Log* l) { return identification(r, G2, l); }},
          {138, "vu_identification_record_array", [](ByteReader& r, Log* l) { return identification(r, V2, l); }}}},
        {0x1A, "VuOverSpeedingControlData", Shape::Records,
         {{9, "vu_over_speeding_control_data_record_array",
           [](ByteReader& r, Log*) { return overSpeedingControl(r); }}}},
        {0x1B, "VuOverSpeedingEventRecord", Shape::Records,
         {{32, "vu_over_speeding_event_record_array", [](ByteReader& r, Log*) { return overSpeedingEvent(r, G2); }}}},
        {0x1C, "VuPlaceDailyWorkPeriodRecord", Shape::Records,
         {{40, "vu_place_daily_work_period_record_array",
           [](ByteReader& r, Log*) { return placeDailyWorkPeriod(r, G2); }},
          {41, "vu_place_daily_work_period_record_array",
           [](ByteReader& r, Log*) { return placeDailyWorkPeriod(r, V2); }}}},
        {0x1E, "VuTimeAdjustmentRecord", Shape::Records,
         {{99, "vu_time_adjustment_record_array", [](ByteReader& r, Log* l) { return timeAdjustment(r, G2, l); }}}},
        {0x1F, "VuPowerSupplyInterruptionRecord", Shape::Records,
         {{87, "vu_power_supply_interruption_record_array",
           [](ByteReader& r, Log*) { return powerSupplyInterruption(r); }}}},
        {0x20, "SensorPairedRecord", Shape::Records,
         {{28, "vu_sensor_paired_record_array", [](ByteReader& r, Log* l) { return sensorPairedRecord(r, l); }}}},
        {0x21, "SensorExternalGNSSCoupledRecord", Shape::Records,
         {{28, "vu_sensor_external_gnss_coupled_record_array",
           [](ByteReader& r, Log* l) { return sensorExternalGnss(r, l); }}}},
        {0x22, "VuBorderCrossingRecord", Shape::Records,
         {{55, "vu_border_crossing_record_array", [](ByteReader& r, Log*) { return borderCrossing(r); }}}},
        {0x23, "VuLoadUnloadRecord", Shape::Records,
         {{58, "vu_load_unload_record_array", [](ByteReader& r, Log*) { return loadUnload(r); }}}},
        {0x24, "VehicleRegistrationIdentification", Shape::Records,
         {{14, "vehicle_registration_number_record_array",
           [](ByteReader& r, Log* l) { return kv::Value(dd::codePageText(r, 14, l)); }},
          {15, "vehicle_registration_identification_record_array",
           [](ByteReader& r, Log* l) { return dd::vehicleRegistration(r, l); }}}},
    };
    return table;
}

const TypeInfo* findType(uint8_t type) {
    for (const TypeInfo& t : typeTable())
        if (t.type == type) return &t;
    return nullptr;
}

// The exact layout, else the largest one that the declared size covers.
const Layout* pickLayout(const TypeInfo& t, uint16_t size) {
    const Layout* best = nullptr;
    for (const Layout& l : t.layouts) {
        if (l.size == size) return &l;
        if (l.size < size) best = &l;
    }
    return best;
}

std::string describe(const ArrayHeader& h) {
    return "record type 0x" + hex2(h.type) + " (" + std::to_string(h.count) + " records of " +
           std::to_string(h.size) + " bytes) at offset " + std::to_string(h.offset);
}

kv::Record arrayValue(const ArrayHeader& h, kv::Value records) {
    kv::Record o;
    o.set("record_type", int(h.type));
    o.set("record_size", int(h.size));
    o.set("no_of_records", int(h.count));
    o.set("records", std::move(records));
    return o;
}

}  // namespace

ArrayHeader readArrayHeader(ByteReader& r) {
    ArrayHeader h;
    h.offset = r.pos();
    h.type = r.u8();
    h.size = r.u16();
    h.count = r.u16();
    return h;
}

bool isReadableArray(uint8_t type, uint16_t size) {
    const TypeInfo* t = findType(type);
    return t && (t->shape != Shape::Records || pickLayout(*t, size));
}

DecodedArray decodeArray(const ArrayHeader& h, ByteReader& r, Log& log) {
    const size_t total = size_t(h.size) * h.count;
    ByteReader body = r.sub(total);  // throws when the array overruns the download
    const TypeInfo* t = findType(h.type);
    if (!t) {
        log.warn("unknown " + describe(h) + " skipped");
        return {};
    }
    DecodedArray out;
    if (t->shape != Shape::Records) {
        out.key = t->anySizeKey;
        if (h.count == 0) {
            out.value = arrayValue(h, nullptr);
        } else if (t->shape == Shape::Base64Bytes) {
            out.value = arrayValue(h, dd::base64(body.data(), total));
        } else {
            kv::List items;
            for (uint16_t i = 0; i < h.count; ++i) {
                const uint8_t* p = body.data() + body.pos();
                body.skip(h.size);
                if (t->shape == Shape::Certificate) {
                    items.push_back(dd::certificate(p, h.size));
                } else {
                    kv::Record sig;
                    sig.set("signature", dd::base64(p, h.size));
                    items.emplace_back(std::move(sig));
                }
            }
            out.value = arrayValue(h, std::move(items));
        }
        return out;
    }
    const Layout* l = pickLayout(*t, h.size);
    if (!l) {
        log.warn(std::string(t->name) + " " + describe(h) + ": record size unknown, array skipped");
        return {};
    }
    if (l->size != h.size && h.count > 0)
        log.warn(std::string(t->name) + " " + describe(h) + ": read as the known " + std::to_string(l->size) +
                 "-byte layout, the rest of each record ignored");
    out.key = l->key;
    if (h.count == 0) {
        out.value = arrayValue(h, nullptr);
        return out;
    }
    kv::List items;
    items.reserve(h.count);
    for (uint16_t i = 0; i < h.count; ++i) {
        ByteReader rec = body.sub(h.size);
        items.push_back(l->read(rec, &log));
    }
    out.value = arrayValue(h, std::move(items));
    return out;
}

}  // namespace ddd::vu
