/*
 * Turns one second-generation record array into a JSON value and the key it belongs under. The
 * type in the header finds a row of a static table, the row's shape decides how the body is
 * rendered, and for plain records the declared size picks the layout whose function reads a single
 * record. Callers run readArrayHeader first and decodeArray right after it, with the reader at the
 * first record. isReadableArray consults the same table without decoding, so a new row or layout
 * takes effect in both.
 */
#include "decoder/vu_record_array.h"

#include <vector>

#include "decoder/dd_types.h"
#include "decoder/decode.h"
#include "decoder/vu_fields.h"
#include "decoder/vu_transfer.h"

namespace ddd::vu {

namespace {

using ReadFn = void (*)(ByteReader&, JsonOut&, Log*);

// One known layout of a record type: its size and the array's output key.
struct Layout {
    // The smallest declared record size this layout may serve; pickLayout does not hand out a
    // layout larger than the record.
    uint16_t size;
    // Layouts of one type may have different keys: type 0x0B gives a registration number at 14
    // bytes and a registration identification at 15.
    const char* key;
    // Gets a reader confined to one record and must write one value, which becomes one element of
    // the records array.
    ReadFn read;
};

// How the whole array is rendered when its records are not objects.
enum class Shape { Records, Base64Bytes, Certificate, Signature };

// One row per record type. Rows of shape Records need layouts, while the other shapes take any
// record size and need anySizeKey instead.
struct TypeInfo {
    uint8_t type;
    // Used in warnings, not in the output.
    const char* name;
    Shape shape;
    std::vector<Layout> layouts;  // ascending by size; empty for any-size shapes
    // Must be set for every shape but Records: decodeArray builds its returned string from this
    // pointer, which must not be null then.
    const char* anySizeKey = nullptr;
};

constexpr VuGen G2 = VuGen::G2, V2 = VuGen::G2v2;

// Built on the first call and kept until the program ends, so the pointers that findType and
// pickLayout return into it stay valid. The read functions are lambdas without captures, because a
// capturing one does not convert to the plain function pointer ReadFn.
const std::vector<TypeInfo>& typeTable() {
    // Where a type has several layouts, the record size alone tells the versions apart: a
    // calibration record is read as G1 at 167 bytes, as G2 at 222 and as G2v2 at 252. Types 0x0B
    // and 0x24 share their keys, so when both occur in one transfer with the same size,
    // readGen2Transfer keeps the first.
    static const std::vector<TypeInfo> table = {
        {0x01, "ActivityChangeInfo", Shape::Records,
         {{2, "vu_activity_daily_record_array", [](ByteReader& r, JsonOut& w, Log*) { activityChange(r, w); }}}},
        {0x02, "CardSlotsStatus", Shape::Base64Bytes, {}, "card_slots_status_record_array"},
        {0x03, "CurrentDateTime", Shape::Records,
         {{4, "current_date_time_record_array", [](ByteReader& r, JsonOut& w, Log*) { put(w, dd::timeReal(r)); }}}},
        {0x04, "MemberStateCertificate", Shape::Certificate, {}, "member_state_certificate_record_array"},
        {0x05, "OdometerValueMidnight", Shape::Records,
         {{3, "odometer_value_midnight_record_array", [](ByteReader& r, JsonOut& w, Log*) { put(w, dd::odometer(r)); }}}},
        {0x06, "DateOfDayDownloaded", Shape::Records,
         {{4, "date_of_day_downloaded_record_array", [](ByteReader& r, JsonOut& w, Log*) { put(w, dd::timeReal(r)); }}}},
        {0x08, "Signature", Shape::Signature, {}, "signature_record_array"},
        {0x09, "SpecificConditionRecord", Shape::Records,
         {{5, "vu_specific_condition_record_array", [](ByteReader& r, JsonOut& w, Log*) { specificCondition(r, w); }}}},
        {0x0A, "VehicleIdentificationNumber", Shape::Records,
         {{17, "vehicle_identification_number_record_array",
           [](ByteReader& r, JsonOut& w, Log*) { w.text(dd::ia5(r, 17)); }}}},
        {0x0B, "VehicleRegistrationNumber", Shape::Records,
         {{14, "vehicle_registration_number_record_array",
           [](ByteReader& r, JsonOut& w, Log* l) { w.text(dd::codePageText(r, 14, l)); }},
          {15, "vehicle_registration_identification_record_array",
           [](ByteReader& r, JsonOut& w, Log* l) { put(w, dd::vehicleRegistration(r, l)); }}}},
        {0x0C, "VuCalibrationRecord", Shape::Records,
         {{167, "vu_calibration_record_array", [](ByteReader& r, JsonOut& w, Log* l) { calibration(r, w, VuGen::G1, l); }},
          {222, "vu_calibration_record_array", [](ByteReader& r, JsonOut& w, Log* l) { calibration(r, w, G2, l); }},
          {252, "vu_calibration_record_array", [](ByteReader& r, JsonOut& w, Log* l) { calibration(r, w, V2, l); }}}},
        {0x0D, "VuCardIWRecord", Shape::Records,
         {{131, "vu_card_iw_record_array", [](ByteReader& r, JsonOut& w, Log* l) { cardIW(r, w, G2, l); }}}},
        {0x0E, "VuCardRecord", Shape::Records,
         {{45, "vu_card_record_array", [](ByteReader& r, JsonOut& w, Log* l) { cardRecord(r, w, l); }}}},
        {0x0F, "VuCertificate", Shape::Certificate, {}, "vu_certificate_record_array"},
        {0x10, "VuCompanyLocksRecord", Shape::Records,
         {{99, "vu_company_locks_record_array", [](ByteReader& r, JsonOut& w, Log* l) { companyLock(r, w, G2, l); }}}},
        {0x11, "VuControlActivityRecord", Shape::Records,
         {{32, "vu_control_activity_record_array", [](ByteReader& r, JsonOut& w, Log*) { controlActivity(r, w, G2); }}}},
        {0x12, "VuDetailedSpeedBlock", Shape::Records,
         {{64, "vu_detailed_speed_block_record_array", [](ByteReader& r, JsonOut& w, Log*) { detailedSpeedBlock(r, w); }}}},
        {0x13, "VuDownloadablePeriod", Shape::Records,
         {{8, "vu_downloadable_period_record_array", [](ByteReader& r, JsonOut& w, Log*) { downloadablePeriod(r, w); }}}},
        {0x14, "VuDownloadActivityData", Shape::Records,
         {{59, "vu_download_activity_data_record_array",
           [](ByteReader& r, JsonOut& w, Log* l) { downloadActivity(r, w, G2, l); }}}},
        {0x15, "VuEventRecord", Shape::Records,
         {{91, "vu_event_record_array", [](ByteReader& r, JsonOut& w, Log*) { event(r, w, G2); }}}},
        {0x16, "VuGNSSADRecord", Shape::Records,
         {{56, "vu_gnss_ad_record_array", [](ByteReader& r, JsonOut& w, Log*) { gnssAccumulatedDriving(r, w, G2); }},
          {57, "vu_gnss_ad_record_array", [](ByteReader& r, JsonOut& w, Log*) { gnssAccumulatedDriving(r, w, V2); }}}},
        {0x17, "VuITSConsentRecord", Shape::Records,
         {{20, "vu_its_consent_record_array", [](ByteReader& r, JsonOut& w, Log*) { itsConsent(r, w); }}}},
        {0x18, "VuFaultRecord", Shape::Records,
         {{90, "vu_fault_record_array", [](ByteReader& r, JsonOut& w, Log*) { fault(r, w, G2); }}}},
        {0x19, "VuIdentification", Shape::Records,
         {{126, "vu_identification_record_array", [](ByteReader& r, JsonOut& w, Log* l) { identification(r, w, G2, l); }},
          {138, "vu_identification_record_array", [](ByteReader& r, JsonOut& w, Log* l) { identification(r, w, V2, l); }}}},
        {0x1A, "VuOverSpeedingControlData", Shape::Records,
         {{9, "vu_over_speeding_control_data_record_array",
           [](ByteReader& r, JsonOut& w, Log*) { overSpeedingControl(r, w); }}}},
        {0x1B, "VuOverSpeedingEventRecord", Shape::Records,
         {{32, "vu_over_speeding_event_record_array", [](ByteReader& r, JsonOut& w, Log*) { overSpeedingEvent(r, w, G2); }}}},
        {0x1C, "VuPlaceDailyWorkPeriodRecord", Shape::Records,
         {{40, "vu_place_daily_work_period_record_array",
           [](ByteReader& r, JsonOut& w, Log*) { placeDailyWorkPeriod(r, w, G2); }},
          {41, "vu_place_daily_work_period_record_array",
           [](ByteReader& r, JsonOut& w, Log*) { placeDailyWorkPeriod(r, w, V2); }}}},
        {0x1E, "VuTimeAdjustmentRecord", Shape::Records,
         {{99, "vu_time_adjustment_record_array", [](ByteReader& r, JsonOut& w, Log* l) { timeAdjustment(r, w, G2, l); }}}},
        {0x1F, "VuPowerSupplyInterruptionRecord", Shape::Records,
         {{87, "vu_power_supply_interruption_record_array",
           [](ByteReader& r, JsonOut& w, Log*) { powerSupplyInterruption(r, w); }}}},
        {0x20, "SensorPairedRecord", Shape::Records,
         {{28, "vu_sensor_paired_record_array", [](ByteReader& r, JsonOut& w, Log* l) { sensorPairedRecord(r, w, l); }}}},
        {0x21, "SensorExternalGNSSCoupledRecord", Shape::Records,
         {{28, "vu_sensor_external_gnss_coupled_record_array",
           [](ByteReader& r, JsonOut& w, Log* l) { sensorExternalGnss(r, w, l); }}}},
        {0x22, "VuBorderCrossingRecord", Shape::Records,
         {{55, "vu_border_crossing_record_array", [](ByteReader& r, JsonOut& w, Log*) { borderCrossing(r, w); }}}},
        {0x23, "VuLoadUnloadRecord", Shape::Records,
         {{58, "vu_load_unload_record_array", [](ByteReader& r, JsonOut& w, Log*) { loadUnload(r, w); }}}},
        {0x24, "VehicleRegistrationIdentification", Shape::Records,
         {{14, "vehicle_registration_number_record_array",
           [](ByteReader& r, JsonOut& w, Log* l) { w.text(dd::codePageText(r, 14, l)); }},
          {15, "vehicle_registration_identification_record_array",
           [](ByteReader& r, JsonOut& w, Log* l) { put(w, dd::vehicleRegistration(r, l)); }}}},
    };
    return table;
}

// Returns the first match, so a second row for the same type would have no effect. Types without a
// row, such as 0x07, give null.
const TypeInfo* findType(uint8_t type) {
    for (const TypeInfo& t : typeTable())
        if (t.type == type) return &t;
    return nullptr;
}

// The exact layout, else the largest one that the declared size covers.
const Layout* pickLayout(const TypeInfo& t, uint16_t size) {
    // Stays null when the record is shorter than every known layout. For calibration records, 222
    // matches exactly, 240 falls back to the 222-byte layout, 300 to the 252-byte one, and 100
    // gives null.
    const Layout* best = nullptr;
    for (const Layout& l : t.layouts) {
        if (l.size == size) return &l;
        // The last smaller layout seen is the largest only because the layouts ascend by size; a
        // row out of order would lose fields here.
        if (l.size < size) best = &l;
    }
    return best;
}

// Wording shared by the warnings, such as "record type 0x12 (10 records of 64 bytes) at offset
// 2000". The offset is that of the header, not of the first record.
std::string describe(const ArrayHeader& h) {
    return "record type 0x" + hex2(h.type) + " (" + std::to_string(h.count) + " records of " +
           std::to_string(h.size) + " bytes) at offset " + std::to_string(h.offset);
}

// {no_of_records, record_size, record_type, records}: the records are
// written by records(w), or are null.
template <class Records>
void arrayValue(const ArrayHeader& h, JsonOut& w, Records records) {
    w.beginObject();
    // The keys stand in byte order, with records last because '_' sorts before 's'.
    w.field("no_of_records", int(h.count)).field("record_size", int(h.size)).field("record_type", int(h.type));
    w.key("records");
    // The callback must write exactly one value, since the key before it is still waiting for one.
    records(w);
    w.endObject();
}

// An empty array is rendered as null, not as [], whatever its shape.
void noRecords(JsonOut& w) { w.null(); }

}  // namespace

// Takes five bytes: 12 00 40 00 0A means type 0x12, records of 64 bytes, 10 of them. The offset is
// noted before the first read, because readGen2Transfer ends the signed data there.
ArrayHeader readArrayHeader(ByteReader& r) {
    ArrayHeader h;
    h.offset = r.pos();
    h.type = r.u8();
    h.size = r.u16();
    h.count = r.u16();
    return h;
}

// The size matters only for shape Records; certificates, signatures and card slots pass with any
// size. The count is not considered, so an empty array of a known type and size is readable too.
bool isReadableArray(uint8_t type, uint16_t size) {
    const TypeInfo* t = findType(type);
    return t && (t->shape != Shape::Records || pickLayout(*t, size));
}

// Writes one value to w and returns its key, or returns an empty key and leaves w alone when the
// type or the record size is unknown.
std::string decodeArray(const ArrayHeader& h, ByteReader& r, JsonOut& w, Log& log) {
    // Widened before multiplying: two 16-bit factors can reach 65535 * 65535 = 4294836225, more
    // than a 32-bit int holds.
    const size_t total = size_t(h.size) * h.count;
    // Taking the whole body first moves r past the array, so the caller finds the next header even
    // when this one is skipped below.
    ByteReader body = r.sub(total);  // throws when the array overruns the download
    const TypeInfo* t = findType(h.type);
    if (!t) {
        log.warn("unknown " + describe(h) + " skipped");
        return {};
    }
    if (t->shape != Shape::Records) {
        if (h.count == 0) {
            arrayValue(h, w, noRecords);
        } else if (t->shape == Shape::Base64Bytes) {
            // The records are encoded together as one string, without marks between them: three
            // records of one byte give four characters.
            arrayValue(h, w, [&](JsonOut& o) { o.text(dd::base64(body.data(), total)); });
        } else {
            arrayValue(h, w, [&](JsonOut& o) {
                o.beginArray();
                for (uint16_t i = 0; i < h.count; ++i) {
                    // The pointer is taken before the skip, which moves on to the next record. The
                    // body holds exactly count times size bytes, so the last skip ends at its end.
                    const uint8_t* p = body.data() + body.pos();
                    body.skip(h.size);
                    // Base64Bytes was handled above, which leaves Certificate and Signature; a new
                    // shape would land in the signature branch unless it gets its own.
                    if (t->shape == Shape::Certificate) {
                        put(o, dd::certificate(p, h.size));
                    } else {
                        o.beginObject();
                        o.field("signature", dd::base64(p, h.size));
                        o.endObject();
                    }
                }
                o.endArray();
            });
        }
        return t->anySizeKey;
    }
    const Layout* l = pickLayout(*t, h.size);
    // The records are too short for the smallest layout, for instance 100 bytes where type 0x0D
    // needs 131, so none is tried.
    if (!l) {
        log.warn(std::string(t->name) + " " + describe(h) + ": record size unknown, array skipped");
        return {};
    }
    // Given once per array and not per record, and not at all for an empty array, which has
    // nothing to ignore. Records of type 0x0D declared with 140 bytes are read as 131, leaving 9
    // unread in each.
    if (l->size != h.size && h.count > 0)
        log.warn(std::string(t->name) + " " + describe(h) + ": read as the known " + std::to_string(l->size) +
                 "-byte layout, the rest of each record ignored");
    // Comes after the layout is picked because the key depends on it even when there are no
    // records.
    if (h.count == 0) {
        arrayValue(h, w, noRecords);
        return l->key;
    }
    arrayValue(h, w, [&](JsonOut& o) {
        o.beginArray();
        for (uint16_t i = 0; i < h.count; ++i) {
            // Cut by the declared size, not the layout's: with 140-byte records, the third starts
            // at 280 although the layout covers 131 bytes of each. The separate reader also keeps
            // a read function from running into the next record.
            ByteReader rec = body.sub(h.size);
            l->read(rec, o, &log);
        }
        o.endArray();
    });
    return l->key;
}

}  // namespace ddd::vu
