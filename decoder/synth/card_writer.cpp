/*
 * Builds the binary download of a driver card from a description. writeCard reads the options into
 * a Card and the record counts into a Counts, then writeApplication runs once per generation: one
 * builder makes the content of an EF, and FileWriter puts a header before it and, if wanted, a
 * signature entry after it. The same Counts must feed both the application identification and the
 * builders, as the one announces the sizes the others fill. Bad input is reported by throwing from
 * any depth, and writeCard turns that into false and a message.
 */
#include "decoder/synth/card_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "decoder/code_pages.h"
#include "decoder/synth/byte_writer.h"
#include "decoder/synth/description.h"

namespace synth {

namespace {

using namespace desc;
using Out = ByteWriter;

// Options that hold for the whole file. gen is the generation of the card, not of the application
// being written: a second-generation card also gets a first-generation application, so the
// builders take their own gen argument.
struct Card {
    int gen = 1;        // 1 or 2
    bool v2 = false;    // second version of the second generation
    int page = 1;
    bool signatures = true;
};

// A code page byte followed by n - 1 characters. Since encodeCodePage gives one byte per
// character, resize can both pad short text with spaces and cut long text without splitting a
// character.
void name(Out& o, const Card& c, const std::string& s, size_t n = 36) {
    o.u8(uint8_t(c.page));
    Bytes t = encodeCodePage(s, c.page);
    t.resize(n - 1, ' ');
    o.raw(t);
}

// Takes 15 bytes: nation, then a 14-byte name. A missing registration is all zeros, code page byte
// included, instead of a name made of spaces.
void vrn(Out& o, const Card& c, const kv::Value& v, const char* regKey = "registration",
         const char* nationKey = "nation") {
    const std::string reg = text(v, regKey);
    o.u8(uint8_t(num(v, nationKey)));
    if (reg.empty()) {
        o.fill(14, 0);
    } else {
        name(o, c, reg, 14);
    }
}

// Takes 11 bytes, or 12 with the authentication byte; the record sizes passed to cyclic count on
// this. The position's own time falls back to that of the record.
void gnssPlace(Out& o, const kv::Value& v, bool auth) {
    const kv::Value& gt = field(v, "gnss_time");
    o.u32(gt.isNull() ? instant(v, "time") : instant(gt));
    o.u8(uint8_t(num(v, "accuracy", 1)));
    geo(o, v);
    if (auth) o.u8(uint8_t(num(v, "auth", 1)));
}

// A missing reading is written as all ones, so that it stays distinct from a true 0 km.
void odometer(Out& o, const kv::Value& v, const char* key) {
    const kv::Value& f = field(v, key);
    o.u24(f.isNull() ? 0xFFFFFF : uint64_t(num(f)));
}

// A pointer to the newest record and `capacity` records, `given` written first.
template <class Fn>
Bytes cyclic(size_t pointerSize, size_t capacity, size_t recSize, const kv::List& given, Fn&& write) {
    if (given.size() > capacity) throw DescError("more records than the card holds");
    Out o;
    // The index of the last record given, so callers must list the oldest first: three records
    // give 2. An empty list gives 0, the same as one record.
    o.put(given.empty() ? 0 : given.size() - 1, int(pointerSize));
    for (const kv::Value& v : given) {
        const size_t before = o.b.size();
        write(o, v);
        // Keeps recSize in step with the write callback: a field added to one but not the other
        // stops here instead of shifting all later records.
        if (o.b.size() - before != recSize) throw std::logic_error("record size");
    }
    o.fill((capacity - given.size()) * recSize, 0);
    return o.b;
}

// ---- the EFs ----

Bytes iccIdentification() {
    // The fields below add up to 25 bytes. In bcd(324, 2) the number is split into pairs of
    // digits, giving the bytes 0x03 0x24.
    Out o;
    o.u8(0);                 // clock stop
    o.u32(12345678);         // serial number
    o.bcd(324, 2);           // month/year 03/24
    o.u8(1);                 // type
    o.u8(0x20);              // manufacturer
    o.ia5("e99*0001", 8);
    o.u8(0x20);
    o.ia5("BG", 2);
    o.bcd(1234, 2);
    o.u8(0);
    o.u8(0x11);
    o.u8(0x22);
    return o.b;
}

Bytes chipIdentification() {
    return {0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B, 0x0C, 0x0D};
}

// Capacities in records, except ring, which is in bytes. gnss at 0 marks the first generation for
// capacities(). writeCard fills this by position, so the order of the fields matters.
struct Counts {
    int events, faults, vehicles, places, gnss, conditions, units, borders, loads, loadTypes;
    size_t ring;
};

// The record counts of an application: those the description gives under
// "capacities", else the defaults (a generation's usual card sizes).
Counts capacities(const kv::Value& cap, Counts n) {
    // Replaces a default only if the key is present. The upper bound is what the count's field in
    // the application identification can hold: 255 for one byte, 0xFFFF for two.
    const auto count = [&](const char* key, int& to, int most) {
        const kv::Value& v = field(cap, key);
        if (v.isNull()) return;
        if (num(v) < 1 || num(v) > most) throw DescError(std::string("capacities.") + key + " out of range");
        to = int(num(v));
    };
    count("events", n.events, 255);
    count("faults", n.faults, 255);
    count("vehicles", n.vehicles, 0xFFFF);
    // A second-generation card passes the same "capacities" through both generations, so the
    // one-byte limit applies to it as well: 300 places are refused.
    count("places", n.places, n.gnss == 0 ? 255 : 0xFFFF);
    if (n.gnss == 0) return n;  // the first generation holds no more kinds of records
    count("gnss", n.gnss, 0xFFFF);
    count("conditions", n.conditions, 0xFFFF);
    count("units", n.units, 0xFFFF);
    count("borders", n.borders, 0xFFFF);
    count("loads", n.loads, 0xFFFF);
    count("load_types", n.loadTypes, 0xFFFF);
    return n;
}

// Takes 10 bytes in the first generation and 17 in the second, where the count of places widens to
// two bytes and three more counts follow.
Bytes applicationIdentification(const Card& c, int gen, const Counts& n) {
    Out o;
    o.u8(1);
    // These two bytes are 0 0 for the first generation, 1 0 for the second and 1 1 for its second
    // version.
    o.u8(gen == 1 ? 0 : 1);
    o.u8(gen == 1 ? 0 : (c.v2 ? 1 : 0));
    o.u8(uint8_t(n.events));
    o.u8(uint8_t(n.faults));
    o.u16(n.ring);
    o.u16(uint64_t(n.vehicles));
    if (gen == 1) {
        o.u8(uint8_t(n.places));
    } else {
        o.u16(uint64_t(n.places));
        o.u16(uint64_t(n.gnss));
        o.u16(uint64_t(n.conditions));
        o.u16(uint64_t(n.units));
    }
    return o.b;
}

// Only the three counts in the middle follow the capacities; the first and last values are fixed.
Bytes applicationIdentificationV2(const Counts& n) {
    Out o;
    o.u16(8);
    o.u16(uint64_t(n.borders));
    o.u16(uint64_t(n.loads));
    o.u16(uint64_t(n.loadTypes));
    o.u16(3072);
    return o.b;
}

// Takes 143 bytes whatever the length of the texts, because each name and ASCII field is padded or
// cut to its width.
Bytes identification(const Card& c, const kv::Value& d) {
    const kv::Value& card = field(d, "card");
    const kv::Value& holder = field(d, "holder");
    Out o;
    o.u8(uint8_t(num(card, "nation", 7)));
    o.ia5(text(card, "number", "BG00000000000100"), 16);
    name(o, c, text(card, "authority", "IAAA"));
    o.u32(instant(card, "issue"));
    o.u32(instant(card, "validity_begin"));
    o.u32(instant(card, "expiry"));
    name(o, c, text(holder, "surname"));
    name(o, c, text(holder, "first_names"));
    const std::string birth = text(holder, "birth_date");
    int y = 0, m = 0, day = 0;
    // Checks the form only, not the ranges of month and day. "1980-03-05" becomes the bytes 0x19
    // 0x80 0x03 0x05, and a missing date becomes four zero bytes.
    if (!birth.empty() && std::sscanf(birth.c_str(), "%4d-%2d-%2d", &y, &m, &day) != 3)
        throw DescError("birth_date must be YYYY-MM-DD");
    o.bcd(uint64_t(y), 2);
    o.bcd(uint64_t(m), 1);
    o.bcd(uint64_t(day), 1);
    o.ia5(text(holder, "language", "bg"), 2);
    return o.b;
}

Bytes drivingLicence(const Card& c, const kv::Value& d) {
    const kv::Value& l = field(d, "licence");
    Out o;
    name(o, c, text(l, "authority", "IAAA"));
    o.u8(uint8_t(num(l, "nation", 7)));
    o.ia5(text(l, "number"), 16);
    return o.b;
}

// Takes 24 bytes: 1 + 4 + 4 and the 15 of vrn. events() and faults() pad with this size as a
// literal, so all three must change together.
void eventRecord(Out& o, const Card& c, const kv::Value& v) {
    o.u8(uint8_t(num(v, "type")));
    o.u32(instant(v, "begin"));
    o.u32(instant(v, "end"));
    vrn(o, c, v);
}

// Group of an event type: first generation 6 groups, second 11, security last.
size_t eventGroup(int type, int gen) {
    // Types 0x09 to 0x0F share group 4 here, while the second generation splits them: 0x0A falls
    // in group 4 here but in group 5 below.
    if (gen == 1) {
        if (type >= 0x10) return 5;
        if (type <= 3) return 0;
        if (type <= 5) return 1;
        if (type == 6) return 2;
        if (type <= 8) return 3;
        return 4;
    }
    if (type >= 0x10) return 10;
    switch (type) {
    case 0x05: return 1;
    case 0x06: return 2;
    case 0x07: case 0x08: return 3;
    case 0x09: return 4;
    case 0x0A: return 5;
    case 0x0B: return 6;
    case 0x0C: return 7;
    case 0x0D: return 8;
    case 0x0E: case 0x0F: return 9;
    default: return 0;
    }
}

// Each group gets perType slots whether used or not, so a group starts at a fixed offset. With 12
// per type the result is 6 * 12 * 24 = 1728 bytes, or 3168 with 11 groups. The groups hold
// pointers into given, which must stay unchanged meanwhile.
Bytes events(const Card& c, const kv::List& given, int gen, int perType) {
    const size_t groups = gen == 1 ? 6 : 11;
    std::vector<std::vector<const kv::Value*>> byGroup(groups);
    for (const kv::Value& e : given) byGroup[eventGroup(int(num(e, "type")), gen)].push_back(&e);
    Out o;
    for (auto& g : byGroup) {
        if (g.size() > size_t(perType)) throw DescError("too many events of one type");
        for (const kv::Value* e : g) eventRecord(o, c, *e);
        o.fill((size_t(perType) - g.size()) * 24, 0);
    }
    return o.b;
}

// Works like events() with two groups, equipment first: types from 0x40 up go to the card group.
Bytes faults(const Card& c, const kv::List& given, int perType) {
    std::vector<const kv::Value*> equipment, card;
    for (const kv::Value& f : given) (num(f, "type") >= 0x40 ? card : equipment).push_back(&f);
    Out o;
    for (auto* g : {&equipment, &card}) {
        if (g->size() > size_t(perType)) throw DescError("too many faults of one kind");
        for (const kv::Value* f : *g) eventRecord(o, c, *f);
        o.fill((size_t(perType) - g->size()) * 24, 0);
    }
    return o.b;
}

// The codes must stay within 0 to 3, since dayRecord packs them into two bits.
int activityCode(const std::string& act) {
    if (act == "rest" || act == "break") return 0;
    if (act == "avail" || act == "availability") return 1;
    if (act == "work") return 2;
    if (act == "drive" || act == "driving") return 3;
    throw DescError("unknown activity \"" + act + "\"");
}

// A 12-byte header and two bytes per change. prevLen is the length of the day before, 0 for the
// first, which lets a reader walk the ring backwards.
Bytes dayRecord(const kv::Value& day, size_t prevLen, int counter) {
    const kv::List& changes = list(day, "changes");
    if (changes.empty() || changes.size() > 1440) throw DescError("a day needs 1 to 1440 activity changes");
    const std::string daySlot = text(day, "slot", "driver");
    const bool dayTeam = field(day, "team").isBool() && field(day, "team").asBool();
    Out o;
    o.u16(prevLen);
    o.u16(12 + 2 * changes.size());
    o.u32(instant(day, "date"));
    // The counter wraps at 10000 to fit four decimal digits.
    o.bcd(uint64_t(counter % 10000), 2);
    o.u16(uint64_t(num(day, "distance")));
    for (const kv::Value& ch : changes) {
        const int64_t min = num(ch, "min");
        if (min < 0 || min > 1439) throw DescError("activity minute outside 0..1439");
        const bool codriver = text(ch, "slot", daySlot) == "codriver";
        const kv::Value& t = field(ch, "team");
        const bool team = t.isBool() ? t.asBool() : dayTeam;
        const kv::Value& cardIn = field(ch, "card");
        const bool absent = cardIn.isBool() && !cardIn.asBool();
        // Bit 15 is the slot, 14 the team, 13 the absent card, 12 and 11 the activity, and the low
        // 11 bits the minute, which fits as 1439 is below 2048. Driving from minute 380 with the
        // card in is 3 * 2048 + 380 = 0x197C.
        const uint16_t w = uint16_t((codriver ? 0x8000 : 0) | (team ? 0x4000 : 0) | (absent ? 0x2000 : 0) |
                                    activityCode(text(ch, "act", "rest")) << 11 | int(min));
        o.u16(w);
    }
    return o.b;
}

// Pointers and the ring, the days written oldest first from ring_start on;
// when they do not fit, the oldest days are dropped as a card overwrites them.
Bytes driverActivity(const kv::Value& d, size_t ringSize) {
    // Every day is encoded before any is dropped, so the counters and previous lengths of the days
    // kept are those of the full list.
    const kv::List& days = list(d, "days");
    std::vector<Bytes> records;
    size_t prev = 0;
    for (size_t i = 0; i < days.size(); ++i) {
        records.push_back(dayRecord(days[i], prev, int(i + 1)));
        prev = records.back().size();
    }
    size_t total = 0;
    for (auto& r : records) total += r.size();
    size_t first = 0;
    while (first < records.size() && total > ringSize) total -= records[first++].size();
    Bytes ring(ringSize, 0);
    // Reduced modulo the ring size, so that a large ring_start still points inside the ring.
    const size_t start = size_t(num(d, "ring_start")) % ringSize;
    size_t pos = start, newest = start;
    for (size_t i = first; i < records.size(); ++i) {
        newest = pos;
        // Copied byte by byte because a record may run over the end of the ring. With a ring of 64
        // and a start of 50, a 14-byte day fills 50 to 63 and the next begins at 0.
        for (size_t k = 0; k < records[i].size(); ++k) ring[(pos + k) % ringSize] = records[i][k];
        pos = (pos + records[i].size()) % ringSize;
    }
    Out o;
    o.u16(start);
    o.u16(newest);
    o.raw(ring);
    return o.b;
}

// Records take 31 bytes, or 48 with the 17-character VIN of the second generation.
Bytes vehiclesUsed(const Card& c, const kv::List& given, int gen, int capacity) {
    return cyclic(2, size_t(capacity), gen == 1 ? 31 : 48, given, [&](Out& o, const kv::Value& v) {
        odometer(o, v, "odometer_begin");
        odometer(o, v, "odometer_end");
        o.u32(instant(v, "first_use"));
        const kv::Value& last = field(v, "last_use");
        // A missing last use is written as all ones.
        o.u32(last.isNull() ? 0xFFFFFFFFu : instant(last));
        vrn(o, c, v);
        o.bcd(uint64_t(num(v, "counter", 1)), 2);
        if (gen != 1) o.ia5(text(v, "vin"), 17);
    });
}

// The pointer is one byte wide in the first generation, matching the one-byte count of places. Its
// records take 10 bytes; the 11 bytes of a position make them 21.
Bytes places(const kv::List& given, int gen, int capacity) {
    return cyclic(gen == 1 ? 1 : 2, size_t(capacity), gen == 1 ? 10 : 21, given, [&](Out& o, const kv::Value& v) {
        o.u32(instant(v, "time"));
        o.u8(uint8_t(num(v, "type")));
        o.u8(uint8_t(num(v, "country", 7)));
        o.u8(uint8_t(num(v, "region")));
        odometer(o, v, "odometer");
        if (gen != 1) gnssPlace(o, v, false);
    });
}

Bytes currentUse(const Card& c, const kv::Value& d) {
    const kv::Value& u = field(d, "current_use");
    Out o;
    o.u32(instant(u, "time"));
    vrn(o, c, u);
    return o.b;
}

// This EF is written even without a control, so each field needs a value when k is null; the card
// type is then 0, but 3 when a control merely omits it.
Bytes controlActivity(const Card& c, const kv::Value& d) {
    const kv::Value& k = field(d, "control");
    Out o;
    o.u8(uint8_t(num(k, "type")));
    o.u32(instant(k, "time"));
    o.u8(uint8_t(num(k, "card_type", k.isNull() ? 0 : 3)));
    o.u8(uint8_t(num(k, "card_nation")));
    const std::string number = text(k, "card_number");
    if (number.empty()) o.fill(16, 0); else o.ia5(number, 16);
    vrn(o, c, k);
    o.u32(instant(k, "begin"));
    o.u32(instant(k, "end"));
    return o.b;
}

// The first generation has no pointer and a fixed 56 records, so capacity is not used there and
// the result is 280 bytes. The second uses the ring layout of cyclic.
Bytes specificConditions(const kv::List& given, int gen, int capacity) {
    auto rec = [](Out& o, const kv::Value& v) {
        o.u32(instant(v, "time"));
        o.u8(uint8_t(num(v, "type")));
    };
    if (gen != 1) return cyclic(2, size_t(capacity), 5, given, rec);
    if (given.size() > 56) throw DescError("more specific conditions than the card holds");
    Out o;
    for (const kv::Value& v : given) rec(o, v);
    o.fill((56 - given.size()) * 5, 0);
    return o.b;
}

Bytes vehicleUnits(const kv::List& given, int capacity) {
    return cyclic(2, size_t(capacity), 10, given, [](Out& o, const kv::Value& v) {
        o.u32(instant(v, "time"));
        o.u8(uint8_t(num(v, "manufacturer")));
        o.u8(uint8_t(num(v, "device")));
        const kv::List& sw = list(v, "software");
        // Exactly four bytes whatever the list holds: missing ones become the character '0', extra
        // ones are ignored.
        for (size_t i = 0; i < 4; ++i) o.u8(i < sw.size() ? uint8_t(num(sw[i])) : uint8_t('0'));
    });
}

// Records of 4 + 11 + 3 = 18 bytes. The time appears twice, for the record and for the position,
// and the two differ only if gnss_time is given.
Bytes gnssAccumulated(const kv::List& given, int capacity) {
    return cyclic(2, size_t(capacity), 18, given, [](Out& o, const kv::Value& v) {
        o.u32(instant(v, "time"));
        gnssPlace(o, v, false);
        odometer(o, v, "odometer");
    });
}

// Runs over the same list and capacity as the places or positions it belongs to, so record i here
// describes record i there.
Bytes authStatus(const kv::List& given, int capacity) {
    return cyclic(2, size_t(capacity), 5, given, [](Out& o, const kv::Value& v) {
        o.u32(instant(v, "time"));
        o.u8(uint8_t(num(v, "auth", 1)));
    });
}

// There is no leading time in this record: the only one is inside the position, which with its
// authentication byte makes 2 + 12 + 3 = 17 bytes.
Bytes borderCrossings(const kv::List& given, int capacity) {
    return cyclic(2, size_t(capacity), 17, given, [](Out& o, const kv::Value& v) {
        o.u8(uint8_t(num(v, "left")));
        o.u8(uint8_t(num(v, "entered")));
        gnssPlace(o, v, true);
        odometer(o, v, "odometer");
    });
}

Bytes loadUnload(const kv::List& given, int capacity) {
    return cyclic(2, size_t(capacity), 20, given, [](Out& o, const kv::Value& v) {
        o.u32(instant(v, "time"));
        o.u8(uint8_t(num(v, "operation", 1)));
        gnssPlace(o, v, true);
        odometer(o, v, "odometer");
    });
}

Bytes loadTypes(const kv::List& given, int capacity) {
    return cyclic(2, size_t(capacity), 5, given, [](Out& o, const kv::Value& v) {
        o.u32(instant(v, "time"));
        o.u8(uint8_t(num(v, "type", 1)));
    });
}

// Repeatable filler for certificates and signatures, not computed from any data; the values wrap
// at 256.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

// ---- assembling the file ----

struct FileWriter {
    Out o;
    const Card& card;
    // A five-byte header of file identifier, appendix and length goes before the content. The
    // length field has two bytes, hence the limit.
    void tlv(uint16_t fid, uint8_t appendix, const Bytes& v) {
        if (v.size() >= 0xFFFF) throw DescError("EF too large");
        o.u16(fid);
        o.u8(appendix);
        o.u16(v.size());
        o.raw(v);
    }
    // Data and signature share the file identifier and differ in the appendix: 0 and 1 in the
    // first generation, 2 and 3 in the second. The signature entry directly follows its data.
    void signedEf(uint16_t fid, int gen, const Bytes& v) {
        const uint8_t app = gen == 1 ? 0 : 2;
        tlv(fid, app, v);
        if (card.signatures) tlv(fid, uint8_t(app + 1), pattern(gen == 1 ? 128 : 64, uint8_t(fid)));
    }
};

void writeApplication(FileWriter& w, const Card& c, const kv::Value& d, int gen, const Counts& n) {
    const uint8_t app = gen == 1 ? 0 : 2;
    w.signedEf(0x0501, gen, applicationIdentification(c, gen, n));
    if (gen == 2 && c.v2) w.signedEf(0x0525, gen, applicationIdentificationV2(n));
    // The 0xC1xx entries go through tlv and so get no signature entry of their own.
    w.tlv(0xC100, app, pattern(gen == 1 ? 194 : 205, 0x31));
    if (gen == 2) w.tlv(0xC101, app, pattern(205, 0x41));
    w.tlv(0xC108, app, pattern(gen == 1 ? 194 : 204, 0x51));
    if (gen == 2) w.tlv(0xC109, app, pattern(204, 0x61));
    w.signedEf(0x0520, gen, identification(c, d));
    // Last download, licence and current use are left out when the description lacks them. The
    // other EFs are written even when they have no records, filled with zeros.
    if (!field(d, "last_download").isNull()) {
        Out o;
        o.u32(instant(d, "last_download"));
        w.signedEf(0x050E, gen, o.b);
    }
    if (!field(d, "licence").isNull()) w.signedEf(0x0521, gen, drivingLicence(c, d));
    w.signedEf(0x0502, gen, events(c, list(d, "events"), gen, n.events));
    w.signedEf(0x0503, gen, faults(c, list(d, "faults"), n.faults));
    w.signedEf(0x0504, gen, driverActivity(d, n.ring));
    w.signedEf(0x0505, gen, vehiclesUsed(c, list(d, "vehicles"), gen, n.vehicles));
    w.signedEf(0x0506, gen, places(list(d, "places"), gen, n.places));
    if (!field(d, "current_use").isNull()) w.signedEf(0x0507, gen, currentUse(c, d));
    w.signedEf(0x0508, gen, controlActivity(c, d));
    w.signedEf(0x0522, gen, specificConditions(list(d, "specific_conditions"), gen, n.conditions));
    if (gen == 1) return;
    w.signedEf(0x0523, gen, vehicleUnits(list(d, "vehicle_units"), n.units));
    w.signedEf(0x0524, gen, gnssAccumulated(list(d, "gnss"), n.gnss));
    if (!c.v2) return;
    // The lists and counts must match those given to places() and gnssAccumulated() above.
    w.signedEf(0x0526, gen, authStatus(list(d, "places"), n.places));
    w.signedEf(0x0527, gen, authStatus(list(d, "gnss"), n.gnss));
    w.signedEf(0x0528, gen, borderCrossings(list(d, "border_crossings"), n.borders));
    w.signedEf(0x0529, gen, loadUnload(list(d, "loads"), n.loads));
    w.signedEf(0x0530, gen, loadTypes(list(d, "load_types"), n.loadTypes));
}

}  // namespace

// out is replaced only on success and err set only on failure, so a failed call leaves out as it
// was.
bool writeCard(const kv::Value& d, std::vector<uint8_t>& out, std::string& err) {
    try {
        if (!d.isRecord()) throw DescError("the description must be a JSON object");
        Card c;
        const kv::Value& g = field(d, "generation");
        // The string form is tested first, before g is read as a number. A missing generation
        // means 1.
        if (g.isString() && g.asString() == "2v2") {
            c.gen = 2;
            c.v2 = true;
        } else if (g.isNull() || num(g) == 1) {
            c.gen = 1;
        } else if (num(g) == 2) {
            c.gen = 2;
        } else {
            throw DescError("generation must be 1, 2 or \"2v2\"");
        }
        c.page = int(num(d, "code_page", 1));
        // Refused here, so that the names are never encoded without a known page.
        if (!ddd::codePage(c.page)) throw DescError("unsupported code_page");
        const kv::Value& sig = field(d, "signatures");
        c.signatures = !(sig.isBool() && !sig.asBool());
        const int64_t ring = num(d, "ring_size", 13776);
        // With its 4 pointer bytes the largest ring makes 65534 bytes, just below the limit in
        // tlv.
        if (ring < 64 || ring > 0xFFFF - 5) throw DescError("ring_size out of range");

        FileWriter w{{}, c};
        if (field(d, "via_vu").isBool() && field(d, "via_vu").asBool()) {
            w.o.u8(0x76);
            w.o.u8(0x06);
        }
        // These two belong to the card as a whole: they come once, before the applications, and
        // carry no signature.
        w.tlv(0x0002, 0, iccIdentification());
        w.tlv(0x0005, 0, chipIdentification());
        const kv::Value& cap = field(d, "capacities");
        const Counts g1 = capacities(cap, {12, 24, 200, 112, 0, 56, 0, 0, 0, 0, size_t(ring)});
        writeApplication(w, c, d, 1, g1);
        // The second application follows the first and repeats the shared data in its own record
        // layouts.
        if (c.gen == 2) {
            const Counts g2 = capacities(cap, {12, 24, 200, 112, 336, 112, 200, 1120, 1624, 336, size_t(ring)});
            writeApplication(w, c, d, 2, g2);
        }
        out = std::move(w.o.b);
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

}  // namespace synth
