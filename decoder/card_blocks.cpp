/*
 * Turns the bytes of one driver-card EF into one JSON object. decodeCardBlock picks a decoder by
 * file id, and the generation chooses between layouts where the two differ. The decoders read
 * fields in the order of the card's bytes, mostly into locals, and then write them in alphabetical
 * key order, which is the order of the output. Lists go through recordList, cyclicList or
 * eventsOrFaults, which derive the number of records from the bytes left. A ReadError can come
 * after part of a block is written, so the caller must be able to rewind the writer. cardBlockKey
 * and cardBlockKind are asked first: an empty key skips the EF, and certificates are written
 * elsewhere.
 */
#include "decoder/card_blocks.h"

#include <optional>
#include <string_view>

#include "decoder/card_activity.h"
#include "decoder/dd_types.h"
#include "decoder/decode.h"

namespace ddd {

namespace {

// The rest of r as records of recSize bytes each, written by fn; null when
// there are none.
template <class Fn>
void recordList(ByteReader& r, size_t recSize, JsonOut& w, Fn fn) {
    // The check comes before any output of the list. Zero bytes pass, as 0 % recSize is 0, and
    // reach the null below; 100 bytes of 24-byte records leave 4 over and throw.
    if (r.remaining() % recSize != 0)
        throw ReadError(std::to_string(r.remaining()) + " record bytes are not a whole number of " +
                        std::to_string(recSize) + "-byte records");
    if (r.atEnd()) {
        w.null();
        return;
    }
    w.beginArray();
    while (!r.atEnd()) {
        // sub() hands out exactly one record and moves r past it, which is what ends the loop. The
        // next record therefore starts at the right byte however much of this one fn reads.
        ByteReader one = r.sub(recSize);
        fn(one, w);
    }
    w.endArray();
}

// A pointer to the newest record followed by the record list.
template <class Fn>
void cyclicList(ByteReader& r, JsonOut& w, size_t pointerSize, const char* pointerKey, const char* listKey,
                size_t recSize, Fn fn) {
    // The pointer is 1 or 2 bytes wide depending on the EF and generation, and has to be consumed
    // before the record bytes are counted.
    const uint64_t newest = r.uint_n(pointerSize);
    // Counted now because recordList uses r up. A remainder is dropped here, but recordList then
    // throws for it, so the check at the end sees only exact counts.
    const size_t count = r.remaining() / recSize;
    // Keys must come out sorted, and the pointer's place depends on the two names:
    // "place_pointer_newest_record" sorts before "place_records", while
    // "vehicle_pointer_newest_record" sorts after "card_vehicle_records".
    const bool pointerFirst = std::string_view(pointerKey) < listKey;
    w.beginObject();
    if (pointerFirst) w.field(pointerKey, int64_t(newest));
    w.key(listKey);
    recordList(r, recSize, w, fn);
    if (!pointerFirst) w.field(pointerKey, int64_t(newest));
    w.endObject();
    // The pointer is a zero-based index: with 84 records 83 is accepted and 84 throws. An empty
    // list accepts any pointer. The throw comes after the object is closed, so the caller has a
    // complete but unwanted block to cut out.
    if (count && newest >= count)
        throw ReadError(std::string(pointerKey) + " " + std::to_string(newest) + " is outside the " +
                        std::to_string(count) + " records");
}

// ---- identification of the card and the chip ----

void iccIdentification(ByteReader& r, JsonOut& w, Log& log) {
    // Reads follow the byte order of the EF. Country, embedder and manufacturer lie next to each
    // other and form the nested object, whose keys are sorted on their own.
    const int clockStop = r.u8();
    const dd::ExtendedSerialNumber serial = dd::extendedSerialNumber(r, &log);
    const std::string approval = dd::ia5(r, 8);
    const int personaliser = r.u8();
    const std::string country = dd::ia5(r, 2);
    const std::optional<int64_t> embedder = dd::bcdNumber(r, 2, &log);
    const int manufacturer = r.u8();
    const dd::ByteList ic = dd::byteList(r, 2);
    w.beginObject();
    w.field("card_approval_number", approval).field("card_extended_serial_number", serial);
    w.field("card_personaliser_id", personaliser).field("clock_stop", clockStop);
    w.key("embedder_ic_assembler_id").beginObject();
    w.field("country_code", country).field("manufacturer_information", manufacturer).field("module_embedder", embedder);
    w.endObject();
    w.field("ic_identifier", ic);
    w.endObject();
}

// The serial number comes first on the card but its key sorts second, hence the two locals.
void chipIdentification(ByteReader& r, JsonOut& w) {
    const dd::ByteList serial = dd::byteList(r, 4);
    const dd::ByteList reference = dd::byteList(r, 4);
    w.beginObject();
    w.field("ic_manufacturing_reference", reference).field("ic_serial_number", serial);
    w.endObject();
}

// Reads 10 bytes for the first generation and 17 for the second, where the place count grows from
// one byte to two and three more 16-bit counts follow. The counts are only reported; the list
// decoders work from the size of their own EF.
void applicationIdentification(ByteReader& r, JsonOut& w, int gen) {
    const int type = r.u8();
    const dd::ByteList version = dd::byteList(r, 2);
    // Declarators in one declaration are initialised left to right, so several reads in one
    // statement keep the byte order. Arguments of a single call would not have that guarantee.
    const int events = r.u8(), faults = r.u8();
    const int activityLength = r.u16(), vehicles = r.u16();
    const int places = gen == 1 ? r.u8() : r.u16();
    // The zeros are placeholders for the first generation. They never reach the output, because
    // the writes below are guarded by the same test on gen.
    int gnss = 0, conditions = 0, units = 0;
    if (gen != 1) {
        gnss = r.u16();
        conditions = r.u16();
        units = r.u16();
    }
    w.beginObject();
    w.field("activity_structure_length", activityLength).field("card_structure_version", version);
    w.field("no_of_card_place_records", places).field("no_of_card_vehicle_records", vehicles);
    if (gen != 1) w.field("no_of_card_vehicle_unit_records", units);
    w.field("no_of_events_per_type", events).field("no_of_faults_per_type", faults);
    if (gen != 1) w.field("no_of_gnss_ad_records", gnss).field("no_of_specific_condition_records", conditions);
    w.field("type_of_tachograph_card_id", type);
    w.endObject();
}

// Five 16-bit values, 10 bytes. Load/unload records precede load type records on the card, but
// "no_of_load_type..." sorts before "no_of_load_unload...", so the two are written in swapped
// order.
void applicationIdentificationV2(ByteReader& r, JsonOut& w) {
    const int length = r.u16(), borders = r.u16(), loads = r.u16(), loadTypes = r.u16(), configuration = r.u16();
    w.beginObject();
    w.field("length_of_following_data", length).field("no_of_border_crossing_records", borders);
    w.field("no_of_load_type_entry_records", loadTypes).field("no_of_load_unload_records", loads);
    w.field("vu_configuration_length_range", configuration);
    w.endObject();
}

// Two structures lie back to back in this EF: the card's own data up to the expiry date, then the
// holder's from the surname on. Each becomes a nested object. All reads are done before the first
// write, so an EF that is too short fails with nothing of its object written.
void identification(ByteReader& r, JsonOut& w, Log& log) {
    const int state = r.u8();
    const std::string number = dd::ia5(r, 16);
    const std::string authority = dd::codePageText(r, 36, &log);
    const dd::Time issue = dd::timeReal(r), validityBegin = dd::timeReal(r), expiry = dd::timeReal(r);
    const std::string surname = dd::codePageText(r, 36, &log);
    const std::string firstNames = dd::codePageText(r, 36, &log);
    const dd::Date birth = dd::datef(r);
    const std::string language = dd::ia5(r, 2);
    w.beginObject();
    w.key("card_identification").beginObject();
    w.field("card_expiry_date", expiry).field("card_issue_date", issue);
    w.field("card_issuing_authority_name", authority).field("card_issuing_member_state", state);
    w.field("card_number", number).field("card_validity_begin", validityBegin);
    w.endObject();
    w.key("driver_card_holder_identification").beginObject();
    w.field("card_holder_birth_date", birth);
    w.key("card_holder_name").beginObject();
    w.field("holder_first_names", firstNames).field("holder_surname", surname);
    w.endObject();
    w.field("card_holder_preferred_language", language);
    w.endObject();
    w.endObject();
}

// Authority, nation and number take 36 + 1 + 16 = 53 bytes.
void drivingLicence(ByteReader& r, JsonOut& w, Log& log) {
    const std::string authority = dd::codePageText(r, 36, &log);
    const int nation = r.u8();
    const std::string number = dd::ia5(r, 16);
    w.beginObject();
    w.field("driving_licence_issuing_authority", authority).field("driving_licence_issuing_nation", nation);
    w.field("driving_licence_number", number);
    w.endObject();
}

// ---- events and faults: fixed groups of 24-byte records ----

void eventsOrFaults(ByteReader& r, JsonOut& w, size_t groups, const std::string& p, Log& log) {
    // All groups have the same size, so the group size follows from the total. With 6 groups, 1728
    // bytes give 288 per group, which is 12 records of 24 bytes. An empty EF passes and gives
    // groups that each hold null.
    const size_t total = r.remaining();
    if (total % (groups * 24) != 0)
        throw ReadError(std::to_string(total) + " bytes do not split into " + std::to_string(groups) +
                        " groups of 24-byte records");
    const size_t perGroup = total / groups;
    // p is "event" or "fault" and supplies all the key names. With "event" the outer key is
    // "card_event_records_array" and each group holds "card_event_records". The suffixes begin,
    // end, type and vehicle are already in sorted order.
    const std::string begin = p + "_begin_time", end = p + "_end_time", type = p + "_type",
                      vehicle = p + "_vehicle_registration", records = "card_" + p + "_records";
    w.beginObject();
    w.key(records + "_array").beginArray();
    for (size_t g = 0; g < groups; ++g) {
        ByteReader gr = r.sub(perGroup);
        w.beginObject();
        w.key(records);
        // No size error can arise here: the total was a multiple of groups * 24, so each group is
        // a whole number of records.
        recordList(gr, 24, w, [&](ByteReader& x, JsonOut& o) {
            const int t = x.u8();
            const dd::Time b = dd::timeReal(x), e = dd::timeReal(x);
            const dd::VehicleRegistration v = dd::vehicleRegistration(x, &log);
            o.beginObject();
            o.field(begin, b).field(end, e).field(type, t).field(vehicle, v);
            o.endObject();
        });
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

// ---- vehicles, places and the other record lists ----

void vehiclesUsed(ByteReader& r, JsonOut& w, int gen, Log& log) {
    // A record is 31 bytes: two 3-byte odometers, two 4-byte times, a 15-byte registration and a
    // 2-byte counter. The second generation appends a 17-byte identification number, making 48.
    cyclicList(r, w, 2, "vehicle_pointer_newest_record", "card_vehicle_records", gen == 1 ? 31 : 48,
               [&](ByteReader& x, JsonOut& o) {
                   const std::optional<int64_t> odoBegin = dd::odometer(x), odoEnd = dd::odometer(x);
                   const dd::Time first = dd::timeReal(x), last = dd::timeReal(x);
                   const dd::VehicleRegistration reg = dd::vehicleRegistration(x, &log);
                   const std::optional<int64_t> counter = dd::bcdNumber(x, 2, &log);
                   o.beginObject();
                   o.field("vehicle_first_use", first);
                   // Read in the middle of the writes because its bytes are the last of the record
                   // while its key sorts second. It must stay after the counter has been read.
                   if (gen != 1) o.field("vehicle_identification_number", dd::ia5(x, 17));
                   o.field("vehicle_last_use", last).field("vehicle_odometer_begin", odoBegin);
                   o.field("vehicle_odometer_end", odoEnd).field("vehicle_registration", reg);
                   o.field("vu_data_block_counter", counter);
                   o.endObject();
               });
}

void places(ByteReader& r, JsonOut& w, int gen) {
    // Both the pointer (1 or 2 bytes) and the record (10 or 21 bytes) depend on the generation. A
    // wrong pointer width would shift every record by one byte.
    cyclicList(r, w, gen == 1 ? 1 : 2, "place_pointer_newest_record", "place_records", gen == 1 ? 10 : 21,
               [&](ByteReader& x, JsonOut& o) {
                   const dd::Time time = dd::timeReal(x);
                   const int type = x.u8(), country = x.u8(), region = x.u8();
                   const std::optional<int64_t> odometer = dd::odometer(x);
                   o.beginObject();
                   o.field("daily_work_period_country", country).field("daily_work_period_region", region);
                   // The position is the tail of the second-generation record, so it can be read
                   // here only because the odometer before it is already in its local.
                   if (gen != 1) o.field("entry_gnss_place_record", dd::gnssPlaceRecord(x));
                   o.field("entry_time", time).field("entry_type_daily_work_period", type);
                   o.field("vehicle_odometer_value", odometer);
                   o.endObject();
               });
}

void currentUse(ByteReader& r, JsonOut& w, Log& log) {
    const dd::Time time = dd::timeReal(r);
    const dd::VehicleRegistration vehicle = dd::vehicleRegistration(r, &log);
    w.beginObject();
    w.field("session_open_time", time).field("session_open_vehicle", vehicle);
    w.endObject();
}

// The control type leads the bytes but is written next to last. The two times at the end are the
// downloaded period, read begin first.
void controlActivity(ByteReader& r, JsonOut& w, Log& log) {
    const int type = r.u8();
    const dd::Time time = dd::timeReal(r);
    const dd::FullCardNumber card = dd::fullCardNumber(r);
    const dd::VehicleRegistration vehicle = dd::vehicleRegistration(r, &log);
    const dd::Time begin = dd::timeReal(r), end = dd::timeReal(r);
    w.beginObject();
    w.field("control_card_number", card).field("control_download_period_begin", begin);
    w.field("control_download_period_end", end).field("control_time", time).field("control_type", type);
    w.field("control_vehicle_registration", vehicle);
    w.endObject();
}

// Shared by both generations: the 5-byte record is the same, and only the pointer in front of the
// list differs.
void specificCondition(ByteReader& x, JsonOut& o) {
    const dd::Time time = dd::timeReal(x);
    o.beginObject();
    o.field("entry_time", time).field("specific_condition_type", int(x.u8()));
    o.endObject();
}

void specificConditions(ByteReader& r, JsonOut& w, int gen) {
    // The layouts cannot be swapped: a first-generation EF of 280 bytes holds 56 records, but
    // taking 2 bytes as a pointer would leave 278, which is not a multiple of 5 and throws.
    if (gen != 1) {
        cyclicList(r, w, 2, "condition_pointer_newest_record", "specific_condition_records", 5, specificCondition);
        return;
    }
    w.beginObject();  // first generation: no pointer
    w.key("specific_condition_records");
    recordList(r, 5, w, specificCondition);
    w.endObject();
}

void vehicleUnitsUsed(ByteReader& r, JsonOut& w) {
    cyclicList(r, w, 2, "vehicle_unit_pointer_newest_record", "card_vehicle_unit_records", 10,
               [](ByteReader& x, JsonOut& o) {
                   const dd::Time time = dd::timeReal(x);
                   const int manufacturer = x.u8(), device = x.u8();
                   o.beginObject();
                   o.field("device_id", device).field("manufacturer_code", manufacturer).field("time_stamp", time);
                   // The last 4 bytes of the 10-byte record, read in place once time, manufacturer
                   // and device have been taken.
                   o.field("vu_software_version", dd::byteList(x, 4));
                   o.endObject();
               });
}

void gnssAccumulatedDriving(ByteReader& r, JsonOut& w) {
    // Each 18-byte record is a 4-byte time, an 11-byte position and a 3-byte odometer.
    cyclicList(r, w, 2, "gnss_ad_pointer_newest_record", "gnss_accumulated_driving_records", 18,
               [](ByteReader& x, JsonOut& o) {
                   const dd::Time time = dd::timeReal(x);
                   const dd::GnssPlaceRecord place = dd::gnssPlaceRecord(x);
                   o.beginObject();
                   o.field("gnss_place_record", place).field("time_stamp", time);
                   o.field("vehicle_odometer_value", dd::odometer(x));
                   o.endObject();
               });
}

// Serves two EFs with the same 5-byte record, a time and a status byte. Only the key names differ,
// and "authentication_status" sorts before either time key, so one write order fits both.
void authStatusList(ByteReader& r, JsonOut& w, const char* pointerKey, const char* listKey, const char* timeKey) {
    cyclicList(r, w, 2, pointerKey, listKey, 5, [timeKey](ByteReader& x, JsonOut& o) {
        const dd::Time time = dd::timeReal(x);
        o.beginObject();
        o.field("authentication_status", int(x.u8())).field(timeKey, time);
        o.endObject();
    });
}

void borderCrossings(ByteReader& r, JsonOut& w) {
    cyclicList(r, w, 2, "border_crossing_pointer_newest_record", "card_border_crossing_records", 17,
               [](ByteReader& x, JsonOut& o) {
                   // The country left is stored first, but "country_entered" sorts before
                   // "country_left". Swapping the reads to match the writes would exchange the
                   // countries.
                   const int left = x.u8(), entered = x.u8();
                   const dd::GnssPlaceRecord place = dd::gnssPlaceAuthRecord(x);
                   o.beginObject();
                   o.field("country_entered", entered).field("country_left", left);
                   o.field("gnss_place_auth_record", place).field("vehicle_odometer_value", dd::odometer(x));
                   o.endObject();
               });
}

void loadUnloadOperations(ByteReader& r, JsonOut& w) {
    cyclicList(r, w, 2, "load_unload_pointer_newest_record", "card_load_unload_records", 20,
               [](ByteReader& x, JsonOut& o) {
                   const dd::Time time = dd::timeReal(x);
                   const int type = x.u8();
                   // The authenticated position takes 12 bytes, one more than the plain one, which
                   // makes the record 4 + 1 + 12 + 3 = 20 bytes.
                   const dd::GnssPlaceRecord place = dd::gnssPlaceAuthRecord(x);
                   o.beginObject();
                   o.field("gnss_place_auth_record", place).field("operation_type", type).field("timestamp", time);
                   o.field("vehicle_odometer_value", dd::odometer(x));
                   o.endObject();
               });
}

void loadTypeEntries(ByteReader& r, JsonOut& w) {
    cyclicList(r, w, 2, "load_type_entry_pointer_newest_record", "card_load_type_entry_records", 5,
               [](ByteReader& x, JsonOut& o) {
                   const dd::Time time = dd::timeReal(x);
                   o.beginObject();
                   o.field("load_type_entered", int(x.u8())).field("timestamp", time);
                   o.endObject();
               });
}

void vuConfiguration(ByteReader& r, JsonOut& w) {
    const size_t n = r.remaining();
    w.beginObject();
    // An empty EF gives null rather than an empty text. The optional type is spelled out because a
    // string and nullopt have no common type for the conditional.
    w.field("configuration", n ? std::optional<std::string>(dd::base64(r.data(), n)) : std::nullopt);
    w.endObject();
    // The Base64 call takes a bare pointer and does not move the reader, so the bytes are consumed
    // here.
    r.skip(n);
}

}  // namespace

// both() appends "_1" for generation 1 and "_2" otherwise, while g2only() gives a name only for
// generation 2: 0x0523 is "card_vehicle_units_used" there and empty in generation 1. decodeCard
// sorts its blocks by these keys, so renaming one also moves its block in the output.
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

// Tests the high byte alone, so 0xC108 masks to 0xC100 and counts as a certificate, as does any
// other 0xC1xx id.
BlockKind cardBlockKind(uint16_t fid) {
    return (fid & 0xFF00) == 0xC100 ? BlockKind::Certificate : BlockKind::Data;
}

// Only the activity EF is examined; the file id is tested first so that no other EF's bytes are
// taken for ring pointers. decodeCard uses the answer to hold back its text until the whole
// download has been read.
bool cardBlockFailsDownload(const CardEf& ef) {
    return ef.fid == 0x0504 && !driverActivityPointersInside(ef.data, ef.size);
}

void decodeCardBlock(const CardEf& ef, JsonOut& w, Log& log, const char* flag, bool flagValue) {
    ByteReader r(ef.data, ef.size);
    // Must be set before the decoder runs, as the flag goes into the first object opened, which is
    // the block's outer one. A null flag leaves the block without one.
    w.flagNextObject(flag, flagValue);
    const int gen = ef.generation();
    switch (ef.fid) {
    case 0x0002: return iccIdentification(r, w, log);
    case 0x0005: return chipIdentification(r, w);
    case 0x0501: return applicationIdentification(r, w, gen);
    // The EF does not state its number of groups, so the generation supplies it. 1728 bytes split
    // into 6 groups but not into 11, since 11 * 24 = 264 does not divide them.
    case 0x0502: return eventsOrFaults(r, w, gen == 1 ? 6 : 11, "event", log);
    case 0x0503: return eventsOrFaults(r, w, 2, "fault", log);
    // Gets the raw bytes instead of r, because the days are followed backwards through the ring
    // and not read front to back.
    case 0x0504: return decodeDriverActivity(ef.data, ef.size, ef.offset, w, log);
    case 0x0505: return vehiclesUsed(r, w, gen, log);
    case 0x0506: return places(r, w, gen);
    case 0x0507: return currentUse(r, w, log);
    case 0x0508: return controlActivity(r, w, log);
    // The braces limit the scope of the local; without them the later case labels would jump over
    // its initialisation, which does not compile.
    case 0x050E: {
        const dd::Time last = dd::timeReal(r);
        w.beginObject();
        w.field("last_card_download", last);
        w.endObject();
        return;
    }
    case 0x0520: return identification(r, w, log);
    case 0x0521: return drivingLicence(r, w, log);
    case 0x0522: return specificConditions(r, w, gen);
    case 0x0523: return vehicleUnitsUsed(r, w);
    case 0x0524: return gnssAccumulatedDriving(r, w);
    case 0x0525: return applicationIdentificationV2(r, w);
    case 0x0526:
        return authStatusList(r, w, "place_auth_pointer_newest_record", "place_auth_status_records", "entry_time");
    case 0x0527:
        return authStatusList(r, w, "gnss_auth_ad_pointer_newest_record", "gnss_auth_status_ad_records",
                              "time_stamp");
    case 0x0528: return borderCrossings(r, w);
    case 0x0529: return loadUnloadOperations(r, w);
    case 0x0530: return loadTypeEntries(r, w);
    case 0x0540: return vuConfiguration(r, w);
    default:
        // An id with no decoder still opens an object, so a pending flag has somewhere to go and
        // the key already written gets a value.
        w.beginObject();
        w.endObject();
    }
}

void signatureBlock(const CardEf& ef, JsonOut& w) {
    w.beginObject();
    // Without a signature the result is an empty object. decodeCard lists this block only for EFs
    // that carry a signature.
    if (ef.signature) {
        if (ef.generation() == 1)
            w.field("signature", dd::byteList(ef.signature, ef.signatureSize));
        else
            w.field("signature", dd::base64(ef.signature, ef.signatureSize));
    }
    w.endObject();
}

}  // namespace ddd
