/*
 * Reads a first-generation transfer field by field and collects the values as JSON.
 * readGen1Transfer picks the reader for the TREP; that reader takes its fields and counted lists
 * from the shared ByteReader and ends with signature, which notes the byte ranges in the Transfer.
 * Nothing in the data names a field, so the order of the calls is the layout, and a swapped or
 * missing call shifts all that follows. The output w is written after the reader has finished, so
 * a throw leaves it untouched.
 */
#include "decoder/vu_gen1.h"

#include <string_view>

#include "decoder/dd_types.h"
#include "decoder/vu_fields.h"

namespace ddd::vu {

namespace {

constexpr size_t kCertificateSize = 194;
constexpr size_t kSignatureSize = 128;

// A counted list {countKey: n, listKey: [records] or null when n is 0}.
template <class ReadOne>
void countedList(ByteReader& r, JsonOut& w, size_t countBytes, const char* countKey, const char* listKey,
                 ReadOne readOne) {
    // One count byte allows up to 255 records, two allow 65535.
    const size_t n = size_t(r.uint_n(countBytes));
    // The key that sorts first is written first: no_of_locks precedes vu_company_locks_records,
    // but activity_change_info precedes no_of_activity_changes. The string_view makes this compare
    // text; two char pointers would compare addresses.
    const bool countFirst = std::string_view(countKey) < listKey;
    w.beginObject();
    if (countFirst) w.field(countKey, int64_t(n));
    w.key(listKey);
    if (n == 0) {
        w.null();
    } else {
        w.beginArray();
        // Records carry no size of their own, so readOne must consume exactly one; a byte too few
        // would shift the next record.
        for (size_t i = 0; i < n; ++i) readOne(r, w);
        w.endArray();
    }
    if (!countFirst) w.field(countKey, int64_t(n));
    w.endObject();
}

// Must be the last read of a transfer: the signed data end where r stands, and the signature
// starts right there, with no header between.
void signature(JsonFields& o, ByteReader& r, Transfer& t) {
    t.signedEnd = r.pos();
    t.signatureBegin = r.pos();
    JsonOut& w = o.add("signature");
    w.beginObject();
    w.field("signature", dd::byteList(r, kSignatureSize));
    w.endObject();
    t.signatureEnd = r.pos();
}

void overview(ByteReader& r, JsonFields& o, Log& log, Transfer& t) {
    constexpr VuGen g = VuGen::G1;
    // Checks for both certificates, 388 bytes, in one go, because dd::certificate gets a bare
    // pointer and cannot ask the reader for more.
    r.need(2 * kCertificateSize);
    put(o.add("member_state_certificate"), dd::certificate(r.data() + r.pos(), kCertificateSize));
    r.skip(kCertificateSize);
    put(o.add("vu_certificate"), dd::certificate(r.data() + r.pos(), kCertificateSize));
    r.skip(kCertificateSize);
    // Replaces the start set by readGen1Transfer, since the certificates lie outside the signed
    // data: with the data at offset 2, the signed range starts at 390.
    t.signedBegin = r.pos();
    put(o.add("vehicle_identification_number"), dd::ia5(r, 17));
    put(o.add("vehicle_registration_identification"), dd::vehicleRegistration(r, &log));
    put(o.add("current_date_time"), dd::timeReal(r));
    downloadablePeriod(r, o.add("vu_downloadable_period"));
    put(o.add("card_slots_status"), int(r.u8()));
    downloadActivity(r, o.add("vu_download_activity_data"), g, &log);
    countedList(r, o.add("vu_company_locks_data"), 1, "no_of_locks", "vu_company_locks_records",
                [&](ByteReader& b, JsonOut& w) { companyLock(b, w, g, &log); });
    countedList(r, o.add("vu_control_activity_data"), 1, "no_of_controls", "vu_control_activity_records",
                [&](ByteReader& b, JsonOut& w) { controlActivity(b, w, g); });
    signature(o, r, t);
}

void activities(ByteReader& r, JsonFields& o, Log& log, Transfer& t) {
    constexpr VuGen g = VuGen::G1;
    put(o.add("time_real"), dd::timeReal(r));
    put(o.add("odometer_value_midnight"), dd::odometer(r));
    // Seven fixed bytes precede the lists. With one record in each of the four lists, the day
    // takes 7 + 131 + 4 + 29 + 7 = 178 bytes before the signature, counts included.
    countedList(r, o.add("vu_card_iw_data"), 2, "no_of_iw_records", "vu_card_iw_records",
                [&](ByteReader& b, JsonOut& w) { cardIW(b, w, g, &log); });
    countedList(r, o.add("vu_activity_daily_data"), 2, "no_of_activity_changes", "activity_change_info",
                [](ByteReader& b, JsonOut& w) { activityChange(b, w); });
    countedList(r, o.add("vu_place_daily_work_period_data"), 1, "no_of_place_records",
                "vu_place_daily_work_period_records",
                [](ByteReader& b, JsonOut& w) { placeDailyWorkPeriod(b, w, g); });
    countedList(r, o.add("vu_specific_condition_data"), 2, "no_of_specific_condition_records",
                "specific_condition_records", [](ByteReader& b, JsonOut& w) { specificCondition(b, w); });
    signature(o, r, t);
}

void eventsAndFaults(ByteReader& r, JsonFields& o, Log& log, Transfer& t) {
    constexpr VuGen g = VuGen::G1;
    // Faults come before events, and their records differ by one byte (82 and 83), so the two
    // calls cannot be exchanged.
    countedList(r, o.add("vu_fault_data"), 1, "no_of_vu_faults", "vu_fault_records",
                [](ByteReader& b, JsonOut& w) { fault(b, w, g); });
    countedList(r, o.add("vu_event_data"), 1, "no_of_vu_events", "vu_event_records",
                [](ByteReader& b, JsonOut& w) { event(b, w, g); });
    overSpeedingControl(r, o.add("vu_over_speeding_control_data"));
    countedList(r, o.add("vu_over_speeding_event_data"), 1, "no_of_vu_over_speeding_events",
                "vu_over_speeding_event_records", [](ByteReader& b, JsonOut& w) { overSpeedingEvent(b, w, g); });
    countedList(r, o.add("vu_time_adjustment_data"), 1, "no_of_vu_time_adj_records", "vu_time_adjustment_records",
                [&](ByteReader& b, JsonOut& w) { timeAdjustment(b, w, g, &log); });
    signature(o, r, t);
}

void detailedSpeed(ByteReader& r, JsonFields& o, Log&, Transfer& t) {
    // A block is 64 bytes, so 10 blocks take 2 + 640 = 642 bytes before the signature.
    countedList(r, o.add("vu_detailed_speed_data"), 2, "no_of_speed_blocks", "vu_detailed_speed_blocks",
                [](ByteReader& b, JsonOut& w) { detailedSpeedBlock(b, w); });
    signature(o, r, t);
}

void technical(ByteReader& r, JsonFields& o, Log& log, Transfer& t) {
    constexpr VuGen g = VuGen::G1;
    identification(r, o.add("vu_identification"), g, &log);
    sensorPairedG1(r, o.add("sensor_paired"), &log);
    countedList(r, o.add("vu_calibration_data"), 1, "no_of_vu_calibration_records", "vu_calibration_records",
                [&](ByteReader& b, JsonOut& w) { calibration(b, w, g, &log); });
    signature(o, r, t);
}

}  // namespace

void readGen1Transfer(uint8_t trep, ByteReader& r, JsonOut& w, Log& log, Transfer& t) {
    // Holds for the readers without leading certificates; overview moves it on.
    t.signedBegin = r.pos();
    JsonFields o;
    switch (trep) {
        case kOverview1: overview(r, o, log, t); break;
        case kActivities1: activities(r, o, log, t); break;
        case kEventsFaults1: eventsAndFaults(r, o, log, t); break;
        case kDetailedSpeed1: detailedSpeed(r, o, log, t); break;
        case kTechnical1: technical(r, o, log, t); break;
        default: throw TransferError("not a first-generation transfer: 0x" + hex2(trep));
    }
    o.writeTo(w, "verified");
}

}  // namespace ddd::vu
