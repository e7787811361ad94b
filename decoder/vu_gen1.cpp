#include "decoder/vu_gen1.h"

#include "decoder/dd_types.h"
#include "decoder/vu_fields.h"

namespace ddd::vu {

namespace {

constexpr size_t kCertificateSize = 194;
constexpr size_t kSignatureSize = 128;

// A counted list {countKey: n, listKey: [records] or null when n is 0}.
template <class ReadOne>
kv::Record countedList(ByteReader& r, size_t countBytes, const char* countKey, const char* listKey,
                       ReadOne readOne) {
    const size_t n = size_t(r.uint_n(countBytes));
    kv::List items;
    items.reserve(n);
    for (size_t i = 0; i < n; ++i) items.push_back(readOne(r));
    kv::Record o;
    o.set(countKey, int64_t(n));
    o.set(listKey, items.empty() ? kv::Value() : kv::Value(std::move(items)));
    return o;
}

void signature(kv::Record& o, ByteReader& r, Transfer& t) {
    t.signedEnd = r.pos();
    t.signatureBegin = r.pos();
    kv::Record sig;
    sig.set("signature", dd::byteList(r, kSignatureSize));
    t.signatureEnd = r.pos();
    o.set("signature", std::move(sig));
}

kv::Record overview(ByteReader& r, Log& log, Transfer& t) {
    constexpr VuGen g = VuGen::G1;
    kv::Record o;
    r.need(2 * kCertificateSize);
    o.set("member_state_certificate", dd::certificate(r.data() + r.pos(), kCertificateSize));
    r.skip(kCertificateSize);
    o.set("vu_certificate", dd::certificate(r.data() + r.pos(), kCertificateSize));
    r.skip(kCertificateSize);
    t.signedBegin = r.pos();
    o.set("vehicle_identification_number", dd::ia5(r, 17));
    o.set("vehicle_registration_identification", dd::vehicleRegistration(r, &log));
    o.set("current_date_time", dd::timeReal(r));
    o.set("vu_downloadable_period", downloadablePeriod(r));
    o.set("card_slots_status", int(r.u8()));
    o.set("vu_download_activity_data", downloadActivity(r, g, &log));
    o.set("vu_company_locks_data", countedList(r, 1, "no_of_locks", "vu_company_locks_records",
                                               [&](ByteReader& b) { return companyLock(b, g, &log); }));
    o.set("vu_control_activity_data", countedList(r, 1, "no_of_controls", "vu_control_activity_records",
                                                  [&](ByteReader& b) { return controlActivity(b, g); }));
    signature(o, r, t);
    return o;
}

kv::Record activities(ByteReader& r, Log& log, Transfer& t) {
    constexpr VuGen g = VuGen::G1;
    kv::Record o;
    o.set("time_real", dd::timeReal(r));
    o.set("odometer_value_midnight", dd::odometer(r));
    o.set("vu_card_iw_data", countedList(r, 2, "no_of_iw_records", "vu_card_iw_records",
                                         [&](ByteReader& b) { return cardIW(b, g, &log); }));
    o.set("vu_activity_daily_data", countedList(r, 2, "no_of_activity_changes", "activity_change_info",
                                                [](ByteReader& b) { return activityChange(b); }));
    o.set("vu_place_daily_work_period_data",
          countedList(r, 1, "no_of_place_records", "vu_place_daily_work_period_records",
                      [](ByteReader& b) { return placeDailyWorkPeriod(b, g); }));
    o.set("vu_specific_condition_data",
          countedList(r, 2, "no_of_specific_condition_records", "specific_condition_records",
                      [](ByteReader& b) { return specificCondition(b); }));
    signature(o, r, t);
    return o;
}

kv::Record eventsAndFaults(ByteReader& r, Log& log, Transfer& t) {
    constexpr VuGen g = VuGen::G1;
    kv::Record o;
    o.set("vu_fault_data", countedList(r, 1, "no_of_vu_faults", "vu_fault_records",
                                       [](ByteReader& b) { return fault(b, g); }));
    o.set("vu_event_data", countedList(r, 1, "no_of_vu_events", "vu_event_records",
                                       [](ByteReader& b) { return event(b, g); }));
    o.set("vu_over_speeding_control_data", overSpeedingControl(r));
    o.set("vu_over_speeding_event_data",
          countedList(r, 1, "no_of_vu_over_speeding_events", "vu_over_speeding_event_records",
                      [](ByteReader& b) { return overSpeedingEvent(b, g); }));
    o.set("vu_time_adjustment_data",
          countedList(r, 1, "no_of_vu_time_adj_records", "vu_time_adjustment_records",
                      [&](ByteReader& b) { return timeAdjustment(b, g, &log); }));
    signature(o, r, t);
    return o;
}

kv::Record detailedSpeed(ByteReader& r, Log&, Transfer& t) {
    kv::Record o;
    o.set("vu_detailed_speed_data", countedList(r, 2, "no_of_speed_blocks", "vu_detailed_speed_blocks",
                                                [](ByteReader& b) { return detailedSpeedBlock(b); }));
    signature(o, r, t);
    return o;
}

kv::Record technical(ByteReader& r, Log& log, Transfer& t) {
    constexpr VuGen g = VuGen::G1;
    kv::Record o;
    o.set("vu_identification", identification(r, g, &log));
    o.set("sensor_paired", sensorPairedG1(r, &log));
    o.set("vu_calibration_data", countedList(r, 1, "no_of_vu_calibration_records", "vu_calibration_records",
                                             [&](ByteReader& b) { return calibration(b, g, &log); }));
    signature(o, r, t);
    return o;
}

}  // namespace

kv::Record readGen1Transfer(uint8_t trep, ByteReader& r, Log& log, Transfer& t) {
    t.signedBegin = r.pos();
    kv::Record o;
    switch (trep) {
        case kOverview1: o = overview(r, log, t); break;
        case kActivities1: o = activities(r, log, t); break;
        case kEventsFaults1: o = eventsAndFaults(r, log, t); break;
        case kDetailedSpeed1: o = detailedSpeed(r, log, t); break;
        case kTechnical1: o = technical(r, log, t); break;
        default: throw TransferError("not a first-generation transfer: 0x" + hex2(trep));
    }
    o.set("verified", false);
    return o;
}

}  // namespace ddd::vu
