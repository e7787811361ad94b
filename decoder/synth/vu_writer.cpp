/*
 * Turns a description record into the bytes of a vehicle unit download, in the first generation,
 * the second, or the second version of the second. writeVu settles the Unit and the code page,
 * then calls the block functions in download order, and they append to one shared Out. Each block
 * opens with begin, sends its lists through counted or array depending on the generation, and
 * closes with signature. The record writers emit fixed-size layouts, and both list functions
 * compare the bytes written with the expected size. A DescError thrown on the way ends in writeVu
 * as err and false.
 */
#include "decoder/synth/vu_writer.h"

#include <functional>
#include <stdexcept>

#include "decoder/code_pages.h"
#include "decoder/synth/byte_writer.h"
#include "decoder/synth/description.h"

namespace synth {

namespace {

using desc::DescError;
using desc::field;
using desc::instant;
using desc::list;
using desc::real;
using desc::text;

// Unit descriptions give some flags as booleans: true counts as 1, false as 0.
int64_t num(const kv::Value& v, int64_t dflt = 0) {
    // desc::num gives its default for a boolean, so without this "team": true would read as 0 in
    // activityChange.
    if (v.isBool()) return v.asBool() ? 1 : 0;
    return desc::num(v, dflt);
}
int64_t num(const kv::Value& v, const char* key, int64_t dflt = 0) { return num(field(v, key), dflt); }

// The output buffer together with the code page that name writes and encodes with, so page has to
// be set before the first block.
struct Out : ByteWriter {
    int page = 1;
    void time(const kv::Value& v, const char* key) { u32(instant(v, key)); }
    void odometer(const kv::Value& v, const char* key) {
        const kv::Value& f = field(v, key);
        // A missing reading becomes 0xFFFFFF while a given 0 stays 0, so the two can be told
        // apart.
        u24(f.isNull() ? 0xFFFFFF : uint64_t(num(f)));
    }
    void bytes(const kv::Value& v, const char* key, size_t n) {
        const kv::List& l = list(v, key);
        // Writes n bytes whatever the list holds: a short list is filled up with zeros and entries
        // past n are dropped, so the record keeps its size.
        for (size_t i = 0; i < n; ++i) u8(i < l.size() ? uint64_t(num(l[i])) : 0);
    }
};

// Name / Address (36) and VehicleRegistrationNumber (14): code page + text.
void name(Out& o, const std::string& s, size_t n = 36) {
    o.u8(uint8_t(o.page));
    Bytes t = encodeCodePage(s, o.page);
    // The size counts encoded bytes, so cutting and padding come after encoding. With n = 36 the
    // text gets 35 bytes, with n = 14 it gets 13.
    t.resize(n - 1, ' ');
    o.raw(t);
}

void registration(Out& o, const kv::Value& v, const char* regKey = "registration",
                  const char* nationKey = "nation") {
    // Makes 15 bytes with the name field. A v that is not a record still fills them, with nation 0
    // and an empty text.
    o.u8(uint8_t(num(v, nationKey)));
    name(o, text(v, regKey), 14);
}

// Passed to the writers to choose layouts. unitOf sets v2 only together with gen 2, so code that
// tests v2 alone may rely on the second generation.
struct Unit {
    int gen = 1;      // 1 or 2
    bool v2 = false;  // second version of the second generation
};

void fullCardNumber(Out& o, const kv::Value& c) {
    // Anything but a record means no card. It fills the same 18 bytes (1 + 1 + 16), so the fields
    // after it keep their offsets.
    if (!c.isRecord()) {
        o.fill(18, 0xFF);
        return;
    }
    o.u8(uint8_t(num(c, "type", 1)));
    o.u8(uint8_t(num(c, "nation")));
    o.ia5(text(c, "number"), 16);
}

void cardAndGeneration(Out& o, const kv::Value& c) {
    fullCardNumber(o, c);
    // Without a card this byte is 0xFF too, which makes the whole 19-byte field 0xFF.
    o.u8(c.isRecord() ? uint8_t(num(c, "generation", 2)) : 0xFF);
}

// The card of a record in the layout of the unit's generation.
void card(Out& o, const Unit& u, const kv::Value& c) {
    // The extra generation byte is why a company lock takes 98 bytes in the first generation and
    // 99 in the second.
    if (u.gen == 1)
        fullCardNumber(o, c);
    else
        cardAndGeneration(o, c);
}

void gnssPlace(Out& o, const kv::Value& v, bool auth) {
    const kv::Value& gt = field(v, "gnss_time");
    // A position without its own fix time takes the time of the record it belongs to.
    o.u32(gt.isNull() ? instant(v, "time") : instant(gt));
    o.u8(uint8_t(num(v, "accuracy", 1)));
    geo(o, v);
    // Adds one byte, which is why a place grows from 40 to 41 bytes in the second version.
    if (auth) o.u8(uint8_t(num(v, "auth", 1)));
}

void serial(Out& o, const kv::Value& v, uint8_t type) {
    // The typed zero selects the overload that takes a value and a default; a plain 0 could
    // equally be a null key pointer and would be ambiguous.
    o.u32(uint64_t(num(v, int64_t(0))));
    o.u8(0x01);  // month 01
    o.u8(0x24);  // year 24
    o.u8(type);
    o.u8(0xA1);
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    // Filler that depends only on length and seed, so the same description gives the same file.
    // Seed 3 starts with 4, 11, 18, and the sum wraps at 256.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + 7 * i + 1);
    return b;
}

// ---- records (G1 / G2 layouts) ----

void downloadActivity(Out& o, const Unit& u, const kv::Value& d) {
    o.time(d, "time");
    card(o, u, field(d, "card"));
    name(o, text(d, "by"));
}

void companyLock(Out& o, const Unit& u, const kv::Value& d) {
    o.time(d, "in");
    o.time(d, "out");
    name(o, text(d, "company"));
    name(o, text(d, "address"));
    card(o, u, field(d, "card"));
}

void control(Out& o, const Unit& u, const kv::Value& d) {
    o.u8(uint8_t(num(d, "type")));
    o.time(d, "time");
    card(o, u, field(d, "card"));
    o.time(d, "begin");
    o.time(d, "end");
}

int slotNumber(const kv::Value& v) {
    const kv::Value& s = field(v, "slot");
    // Any text other than "codriver" means slot 0; a number is passed on as given.
    if (s.isString()) return s.asString() == "codriver" ? 1 : 0;
    return int(num(s));
}

void cardIW(Out& o, const Unit& u, const kv::Value& d) {
    name(o, text(d, "surname"));
    name(o, text(d, "first_names"));
    card(o, u, field(d, "card"));
    o.time(d, "expiry");
    o.time(d, "inserted");
    o.odometer(d, "odometer_in");
    o.u8(uint8_t(slotNumber(d)));
    o.time(d, "withdrawn");
    o.odometer(d, "odometer_out");
    // Without a previous vehicle this is null, and the writers below fill the same bytes with
    // zeros and an empty registration.
    const kv::Value& prev = field(d, "previous");
    registration(o, prev);
    o.time(prev, "withdrawn");
    // This byte and the one inside the card field take the record from 129 to 131 bytes.
    if (u.gen == 2) o.u8(uint8_t(num(prev, "generation", 2)));
    o.u8(uint8_t(num(d, "manual")));
}

// An unknown text throws and does not fall back, so a misspelt activity cannot turn into rest. The
// codes must fit in two bits, because activityChange puts them in bits 11 and 12.
int activityCode(const std::string& act) {
    if (act == "rest" || act == "break") return 0;
    if (act == "avail" || act == "availability") return 1;
    if (act == "work") return 2;
    if (act == "drive" || act == "driving") return 3;
    throw DescError("unknown activity \"" + act + "\"");
}

void activityChange(Out& o, const kv::Value& ch) {
    const int64_t min = num(ch, "min");
    // The minute gets the low 11 bits of the word, so a value above 2047 would spill into the
    // activity code and a negative one into the flags.
    if (min < 0 || min > 1439) throw DescError("activity minute outside 0..1439");
    const bool codriver = text(ch, "slot", "driver") == "codriver";
    const bool team = num(ch, "team") != 0;
    const kv::Value& present = field(ch, "card");
    // Only an explicit false marks the card as absent; without the key it counts as inserted.
    const bool absent = present.isBool() && !present.asBool();
    // Driving from minute 390 gives 3 << 11 = 0x1800 and 390 = 0x186, so 0x1986. A co-driver rest
    // without a card at minute 0 gives 0x8000 | 0x2000 = 0xA000.
    o.u16(uint16_t((codriver ? 0x8000 : 0) | (team ? 0x4000 : 0) | (absent ? 0x2000 : 0) |
                   activityCode(text(ch, "act", "rest")) << 11 | int(min)));
}

void place(Out& o, const Unit& u, const kv::Value& d) {
    card(o, u, field(d, "card"));
    o.time(d, "time");
    o.u8(uint8_t(num(d, "type")));
    o.u8(uint8_t(num(d, "country")));
    o.u8(uint8_t(num(d, "region")));
    o.odometer(d, "odometer");
    // The first-generation record ends before this line, at 28 bytes.
    if (u.gen == 2) gnssPlace(o, d, u.v2);
}

void specificCondition(Out& o, const kv::Value& d) {
    o.time(d, "time");
    o.u8(uint8_t(num(d, "type")));
}

void gnssAD(Out& o, const Unit& u, const kv::Value& d) {
    o.time(d, "time");
    cardAndGeneration(o, field(d, "driver_card"));
    cardAndGeneration(o, field(d, "codriver_card"));
    gnssPlace(o, d, u.v2);
    o.odometer(d, "odometer");
}

void borderCrossing(Out& o, const kv::Value& d) {
    cardAndGeneration(o, field(d, "driver_card"));
    cardAndGeneration(o, field(d, "codriver_card"));
    o.u8(uint8_t(num(d, "left")));
    o.u8(uint8_t(num(d, "entered")));
    // The auth byte is fixed on, since activities writes border crossings and loads only for the
    // second version.
    gnssPlace(o, d, true);
    o.odometer(d, "odometer");
}

void loadUnload(Out& o, const kv::Value& d) {
    o.time(d, "time");
    o.u8(uint8_t(num(d, "operation", 1)));
    cardAndGeneration(o, field(d, "driver_card"));
    cardAndGeneration(o, field(d, "codriver_card"));
    gnssPlace(o, d, true);
    o.odometer(d, "odometer");
}

void eventOrFault(Out& o, const Unit& u, const kv::Value& d, bool isEvent) {
    o.u8(uint8_t(num(d, "type")));
    o.u8(uint8_t(num(d, "purpose")));
    o.time(d, "begin");
    o.time(d, "end");
    const kv::List& cards = list(d, "cards");
    // There are four card fields however many cards are given: missing ones are filled with 0xFF
    // and a fifth is dropped.
    for (size_t i = 0; i < 4; ++i) card(o, u, i < cards.size() ? cards[i] : kv::nullValue());
    // This byte makes events one longer than faults: 83 against 82 in the first generation, 91
    // against 90 in the second.
    if (isEvent) o.u8(uint8_t(num(d, "similar")));
    if (u.gen == 2) {
        o.u8(0);
        o.fill(3, 0xFF);
    }
}

void overspeedEvent(Out& o, const Unit& u, const kv::Value& d) {
    o.u8(uint8_t(num(d, "type", 7)));
    o.u8(uint8_t(num(d, "purpose")));
    o.time(d, "begin");
    o.time(d, "end");
    o.u8(uint8_t(num(d, "max")));
    o.u8(uint8_t(num(d, "avg")));
    card(o, u, field(d, "card"));
    o.u8(uint8_t(num(d, "similar")));
}

void timeAdjustment(Out& o, const Unit& u, const kv::Value& d) {
    o.time(d, "old");
    o.time(d, "new");
    name(o, text(d, "workshop"));
    name(o, text(d, "address"));
    card(o, u, field(d, "card"));
}

void speedBlock(Out& o, const kv::Value& d) {
    o.time(d, "begin");
    // Sixty speeds after a 4-byte time make the 64 bytes that detailedSpeed expects.
    o.bytes(d, "speeds", 60);
}

// The length depends on the Unit: 116 bytes in the first generation, 126 in the second and 138 in
// its second version. technical passes the last two as record sizes, so a field added here has to
// be counted there too.
void identification(Out& o, const Unit& u, const kv::Value& t) {
    name(o, text(t, "manufacturer"));
    name(o, text(t, "address"));
    o.ia5(text(t, "part_number"), 16);
    serial(o, field(t, "serial"), 6);
    o.bytes(t, "software", 4);
    o.time(t, "installed");
    o.time(t, "manufactured");
    o.ia5(text(t, "approval"), u.gen == 1 ? 8 : 16);
    if (u.gen == 2) {
        o.u8(2);  // vu generation
        o.u8(uint8_t(num(t, "ability")));
    }
    if (u.v2) o.ia5(text(t, "map_version"), 12);
}

void sensorPaired(Out& o, const Unit& u, const kv::Value& s) {
    serial(o, field(s, "serial"), 7);
    o.ia5(text(s, "approval"), u.gen == 1 ? 8 : 16);
    o.time(s, "paired");
}

void gnssCoupled(Out& o, const kv::Value& s) {
    serial(o, field(s, "serial"), 8);
    o.ia5(text(s, "approval"), 16);
    o.time(s, "coupled");
}

void seals(Out& o) {
    // Five entries of 11 bytes make 55, the difference between calibration sizes 167 and 222.
    for (int i = 0; i < 5; ++i) {
        o.u8(i == 0 ? 7 : 16);
        o.fill(10, i == 0 ? 0x31 : 0xFF);
    }
}

void calibration(Out& o, size_t size, const kv::Value& c) {
    o.u8(uint8_t(num(c, "purpose", 3)));
    name(o, text(c, "workshop"));
    name(o, text(c, "address"));
    fullCardNumber(o, field(c, "card"));
    o.time(c, "card_expiry");
    o.ia5(text(c, "vin"), 17);
    registration(o, c);
    o.u16(uint64_t(num(c, "w")));
    o.u16(uint64_t(num(c, "k")));
    o.u16(uint64_t(num(c, "l")));
    o.ia5(text(c, "tyre"), 15);
    o.u8(uint8_t(num(c, "speed")));
    o.odometer(c, "old_odometer");
    o.odometer(c, "new_odometer");
    o.time(c, "old_time");
    o.time(c, "new_time");
    o.time(c, "next");
    // The fields above come to 167 bytes, the smallest layout. Size 222 adds the 55 bytes of
    // seals. Size 252 adds three 8-byte fields, the seals and 6 closing bytes: 167 + 24 + 55 + 6.
    if (size == 222) seals(o);
    if (size == 252) {
        serial(o, field(c, "sensor_serial"), 7);
        o.fill(8, 0xFF);  // no external GNSS facility
        serial(o, field(c, "rcm_serial"), 9);
        seals(o);
        o.u8(uint8_t(num(c, "load_type")));
        o.u8(uint8_t(num(c, "country")));
        o.time(c, "country_time");
    }
}

void cardRecord(Out& o, const kv::Value& d) {
    cardAndGeneration(o, field(d, "card"));
    // Uses the same default type 1 as fullCardNumber, so the serial and the card number agree when
    // the type is left out.
    serial(o, field(d, "serial"), uint8_t(num(field(d, "card"), "type", 1)));
    o.bytes(d, "structure", 2);
    o.ia5(text(field(d, "card"), "number"), 16);
}

void itsConsent(Out& o, const kv::Value& d) {
    cardAndGeneration(o, field(d, "card"));
    o.u8(uint8_t(num(d, "consent")));
}

void powerInterruption(Out& o, const kv::Value& d) {
    o.u8(0x08);
    o.u8(uint8_t(num(d, "purpose")));
    o.time(d, "begin");
    o.time(d, "end");
    // No cards are read from the description here; four empty 19-byte fields keep the record at 87
    // bytes.
    for (int i = 0; i < 4; ++i) cardAndGeneration(o, kv::nullValue());
    o.u8(uint8_t(num(d, "similar")));
}

// ---- framing ----

using RecordFn = std::function<void(Out&, const kv::Value&)>;

// G1: a counted list of fixed-size records.
void counted(Out& o, int countBytes, size_t recSize, const kv::List& items, const RecordFn& write) {
    const size_t max = countBytes == 1 ? 0xFF : 0xFFFF;
    // The count has to fit its field: one byte allows 255 records, two allow 65535.
    if (items.size() > max) throw DescError("too many records for a first-generation list");
    o.put(items.size(), countBytes);
    for (const kv::Value& v : items) {
        const size_t before = o.b.size();
        write(o, v);
        // A wrong size is a mistake in a record writer and not in the description, so it is a
        // logic_error, which the DescError handler in writeVu does not catch.
        if (o.b.size() - before != recSize) throw std::logic_error("record size");
    }
}

// G2: a record array (type, size, count, records).
void array(Out& o, uint8_t type, size_t recSize, const kv::List& items, const RecordFn& write) {
    if (items.size() > 0xFFFF) throw DescError("too many records for a record array");
    // The header takes 5 bytes and is written even for an empty list, with count 0. Two 41-byte
    // places give type 0x1C, size 41, count 2 and 82 bytes of records.
    o.u8(type);
    o.u16(recSize);
    o.u16(items.size());
    for (const kv::Value& v : items) {
        const size_t before = o.b.size();
        write(o, v);
        if (o.b.size() - before != recSize) throw std::logic_error("record size");
    }
}

// One record from a value (the description item itself).
void single(Out& o, uint8_t type, size_t recSize, const kv::Value& v, const RecordFn& write) {
    // The count is 1 even when v is null, so the record is present and its writer supplies
    // defaults. The certificates use this with an empty value that their writer ignores.
    array(o, type, recSize, kv::List{v}, write);
}

// The bytes come from pattern and are not computed from the block. The first generation gets 128
// bare bytes, the second 64 bytes inside a record array.
void signature(Out& o, const Unit& u, uint8_t seed) {
    if (u.gen == 1) {
        const Bytes s = pattern(128, seed);
        o.b.insert(o.b.end(), s.begin(), s.end());
    } else {
        // The same 5-byte header that array writes, here for one record of 64 bytes.
        o.u8(0x08);
        o.u16(64);
        o.u16(1);
        const Bytes s = pattern(64, seed);
        o.b.insert(o.b.end(), s.begin(), s.end());
    }
}

void certificate(Out& o, size_t n, uint8_t seed) {
    const Bytes c = pattern(n, seed);
    o.b.insert(o.b.end(), c.begin(), c.end());
}

// Maps the first-generation block number to the one for this unit: 0x02 becomes 0x22 in the second
// generation and 0x32 in its second version. Detailed speed is the exception and is 0x24 in both.
uint8_t trep(const Unit& u, uint8_t g1) {
    if (u.gen == 1) return g1;
    if (g1 == 0x04) return 0x24;
    return uint8_t(g1 + (u.v2 ? 0x30 : 0x20));
}

void begin(Out& o, const Unit& u, uint8_t g1) {
    o.u8(0x76);
    o.u8(trep(u, g1));
}

// Must come before the day blocks. The first generation writes its fields bare, one after another;
// the second wraps each in a record array, so the two branches need their own field order and
// sizes.
void overview(Out& o, const Unit& u, const kv::Value& d, size_t regSize) {
    begin(o, u, 0x01);
    const kv::Value& vehicle = field(d, "vehicle");
    const kv::Value& last = field(d, "last_download");
    auto lock = [&](Out& w, const kv::Value& v) { companyLock(w, u, v); };
    auto ctrl = [&](Out& w, const kv::Value& v) { control(w, u, v); };
    if (u.gen == 1) {
        certificate(o, 194, 1);
        certificate(o, 194, 2);
        o.ia5(text(vehicle, "vin"), 17);
        registration(o, vehicle);
        o.time(d, "current_time");
        o.time(d, "downloadable_from");
        o.time(d, "downloadable_to");
        o.u8(uint8_t(num(d, "card_slots")));
        // Written even without a last_download: time 0, a card field of 0xFF and an empty name.
        // The second generation writes an empty array in that case.
        downloadActivity(o, u, last);
        counted(o, 1, 98, list(d, "company_locks"), lock);
        counted(o, 1, 31, list(d, "controls"), ctrl);
    } else {
        single(o, 0x04, 205, kv::Value(), [](Out& w, const kv::Value&) { certificate(w, 205, 3); });
        single(o, 0x0F, 205, kv::Value(), [](Out& w, const kv::Value&) { certificate(w, 205, 4); });
        single(o, 0x0A, 17, vehicle, [](Out& w, const kv::Value& v) { w.ia5(text(v, "vin"), 17); });
        // Type and layout change together: 14 bytes go out as type 0x0B without the nation, 15 as
        // type 0x24 with the nation in front.
        single(o, regSize == 14 ? 0x0B : 0x24, regSize, vehicle, [regSize](Out& w, const kv::Value& v) {
            if (regSize == 15) w.u8(uint8_t(num(v, "nation")));
            name(w, text(v, "registration"), 14);
        });
        single(o, 0x03, 4, d, [](Out& w, const kv::Value& v) { w.time(v, "current_time"); });
        single(o, 0x13, 8, d, [](Out& w, const kv::Value& v) {
            w.time(v, "downloadable_from");
            w.time(v, "downloadable_to");
        });
        single(o, 0x02, 1, d, [](Out& w, const kv::Value& v) { w.u8(uint8_t(num(v, "card_slots"))); });
        kv::List downloads;
        if (last.isRecord()) downloads.push_back(last);
        array(o, 0x14, 59, downloads, [&](Out& w, const kv::Value& v) { downloadActivity(w, u, v); });
        array(o, 0x10, 99, list(d, "company_locks"), lock);
        array(o, 0x11, 32, list(d, "controls"), ctrl);
    }
    signature(o, u, 5);
}

// Called once per day, in the order of the description. Records are not sorted, so changes, places
// and the other lists have to arrive in the order the file should show.
void activities(Out& o, const Unit& u, const kv::Value& day) {
    begin(o, u, 0x02);
    auto iw = [&](Out& w, const kv::Value& v) { cardIW(w, u, v); };
    auto pl = [&](Out& w, const kv::Value& v) { place(w, u, v); };
    auto sc = [](Out& w, const kv::Value& v) { specificCondition(w, v); };
    const kv::List& changes = list(day, "changes");
    // This branch has no place for gnss, border_crossings or loads; such keys in the description
    // are ignored.
    if (u.gen == 1) {
        o.time(day, "date");
        o.odometer(day, "odometer");
        counted(o, 2, 129, list(day, "card_iw"), iw);
        counted(o, 2, 2, changes, activityChange);
        counted(o, 1, 28, list(day, "places"), pl);
        counted(o, 2, 5, list(day, "specific_conditions"), sc);
    } else {
        single(o, 0x06, 4, day, [](Out& w, const kv::Value& v) { w.time(v, "date"); });
        single(o, 0x05, 3, day, [](Out& w, const kv::Value& v) { w.odometer(v, "odometer"); });
        array(o, 0x0D, 131, list(day, "card_iw"), iw);
        array(o, 0x01, 2, changes, activityChange);
        array(o, 0x1C, u.v2 ? 41 : 40, list(day, "places"), pl);
        array(o, 0x16, u.v2 ? 57 : 56, list(day, "gnss"), [&](Out& w, const kv::Value& v) { gnssAD(w, u, v); });
        array(o, 0x09, 5, list(day, "specific_conditions"), sc);
        if (u.v2) {
            array(o, 0x22, 55, list(day, "border_crossings"), borderCrossing);
            array(o, 0x23, 58, list(day, "loads"), loadUnload);
        }
    }
    signature(o, u, 6);
}

void eventsAndFaults(Out& o, const Unit& u, const kv::Value& d) {
    begin(o, u, 0x03);
    auto ev = [&](Out& w, const kv::Value& v) { eventOrFault(w, u, v, true); };
    auto fa = [&](Out& w, const kv::Value& v) { eventOrFault(w, u, v, false); };
    auto os = [&](Out& w, const kv::Value& v) { overspeedEvent(w, u, v); };
    auto ta = [&](Out& w, const kv::Value& v) { timeAdjustment(w, u, v); };
    // Hides the record writer control() inside this function. It writes the 9-byte overspeed
    // summary (4 + 4 + 1), once bare and once through single.
    auto control = [](Out& w, const kv::Value& v) {
        w.time(v, "last_control");
        w.time(v, "first_since");
        w.u8(uint8_t(num(v, "count")));
    };
    const kv::Value& osc = field(d, "overspeed_control");
    if (u.gen == 1) {
        // Faults go before events in both branches, and the sizes differ, so swapping the two
        // lists would fail the size check as soon as one holds a record.
        counted(o, 1, 82, list(d, "faults"), fa);
        counted(o, 1, 83, list(d, "events"), ev);
        control(o, osc);
        counted(o, 1, 31, list(d, "overspeed_events"), os);
        counted(o, 1, 98, list(d, "time_adjustments"), ta);
    } else {
        array(o, 0x18, 90, list(d, "faults"), fa);
        array(o, 0x15, 91, list(d, "events"), ev);
        single(o, 0x1A, 9, osc, control);
        array(o, 0x1B, 32, list(d, "overspeed_events"), os);
        array(o, 0x1E, 99, list(d, "time_adjustments"), ta);
    }
    signature(o, u, 7);
}

// writeVu leaves this block out when there is no speed list, so blocks normally holds at least one
// minute.
void detailedSpeed(Out& o, const Unit& u, const kv::List& blocks) {
    begin(o, u, 0x04);
    if (u.gen == 1)
        counted(o, 2, 64, blocks, speedBlock);
    else
        array(o, 0x12, 64, blocks, speedBlock);
    signature(o, u, 8);
}

void technical(Out& o, const Unit& u, const kv::Value& t, size_t calSize) {
    begin(o, u, 0x05);
    const kv::Value& sensor = field(t, "sensor");
    // calSize is captured so that the layout calibration writes and the size the list functions
    // check come from the same number.
    auto cal = [calSize](Out& w, const kv::Value& v) { calibration(w, calSize, v); };
    if (u.gen == 1) {
        identification(o, u, t);
        sensorPaired(o, u, sensor);
        counted(o, 1, 167, list(t, "calibrations"), cal);
    } else {
        single(o, 0x19, u.v2 ? 138 : 126, t, [&](Out& w, const kv::Value& v) { identification(w, u, v); });
        // Only a sensor given as a record counts; otherwise the array is empty. The
        // first-generation branch writes the sensor fields in either case.
        kv::List sensors;
        if (sensor.isRecord()) sensors.push_back(sensor);
        array(o, 0x20, 28, sensors, [&](Out& w, const kv::Value& v) { sensorPaired(w, u, v); });
        array(o, 0x21, 28, list(t, "gnss_coupled"), gnssCoupled);
        array(o, 0x0C, calSize, list(t, "calibrations"), cal);
        array(o, 0x0E, 45, list(t, "cards"), cardRecord);
        array(o, 0x17, 20, list(t, "its_consents"), itsConsent);
        array(o, 0x1F, 87, list(t, "power_interruptions"), powerInterruption);
    }
    signature(o, u, 9);
}

Unit unitOf(const kv::Value& d) {
    Unit u;
    const kv::Value& g = field(d, "generation");
    if (g.isString() && g.asString() == "2v2") {
        u.gen = 2;
        u.v2 = true;
    } else if (g.isNull() || num(g) == 1) {
        // A missing generation means the first.
        u.gen = 1;
    } else if (num(g) == 2) {
        // Numbers only: the text "2" reads as 0 here and ends in the exception below, unlike
        // "2v2", which is matched as text.
        u.gen = 2;
    } else {
        throw DescError("generation must be 1, 2 or \"2v2\"");
    }
    return u;
}

}  // namespace

// On success out is replaced and err is left alone; on a DescError err is set and out keeps its
// old contents, because the bytes are collected in o first.
bool writeVu(const kv::Value& d, std::vector<uint8_t>& out, std::string& err) {
    try {
        if (!d.isRecord()) throw DescError("the description must be a JSON object");
        const Unit u = unitOf(d);
        Out o;
        o.page = int(num(d, "code_page", 1));
        // Checked before anything is written, since name encodes with this page throughout.
        if (!ddd::codePage(o.page)) throw DescError("unsupported code page " + std::to_string(o.page));
        const size_t regSize = size_t(num(d, "registration_size", u.v2 ? 15 : 14));
        const size_t calSize = size_t(num(d, "calibration_size", u.v2 ? 252 : 222));
        if (regSize != 14 && regSize != 15) throw DescError("registration_size must be 14 or 15");
        // Not checked for the first generation, where technical is given 167 whatever the
        // description says.
        if (u.gen == 2 && calSize != 167 && calSize != 222 && calSize != 252)
            throw DescError("calibration_size must be 167, 222 or 252");
        // The second version opens with a short block of its own, 4 bytes without a signature,
        // ahead of the overview.
        if (u.v2) {
            o.u8(0x76);
            o.u8(0x00);
            const kv::Value& iv = field(d, "interface_version");
            // bytes looks its list up by key, so the default 1, 1 is wrapped in a record under the
            // same key. The temporary lives until the call returns.
            o.bytes(iv.isList() ? d : kv::Value(kv::Record{{"interface_version", kv::List{1, 1}}}),
                    "interface_version", 2);
        }
        overview(o, u, d, regSize);
        for (const kv::Value& day : list(d, "days")) activities(o, u, day);
        eventsAndFaults(o, u, d);
        // Optional, like the technical block: an absent or empty list leaves out the whole block,
        // header and signature included.
        if (!list(d, "speed").empty()) detailedSpeed(o, u, list(d, "speed"));
        if (field(d, "technical").isRecord()) technical(o, u, field(d, "technical"), u.gen == 1 ? 167 : calSize);
        out = std::move(o.b);
        return true;
    } catch (const DescError& e) {
        err = e.what();
        return false;
    }
}

}  // namespace synth
