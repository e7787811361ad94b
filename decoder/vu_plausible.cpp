#include "decoder/vu_plausible.h"

#include "decoder/vu_record_array.h"
#include "decoder/vu_transfer.h"

namespace ddd::vu {

namespace {

constexpr size_t kGen1Certificates = 2 * 194;
constexpr size_t kGen1Signature = 128;
constexpr uint32_t kEarliest = 946684800u;   // 2000-01-01
constexpr uint32_t kLatest = 3155760000u;    // 2070-01-01

// A bounds-checked view of the input for outlining: a read past the end
// records what was missing in the outline instead of throwing.
class Cursor {
public:
    Cursor(const Bytes& in, size_t pos, Outline& o) : in_(in), pos_(pos), o_(o) {}
    size_t pos() const { return pos_; }
    bool has(size_t n) const { return n <= in_.size() - pos_; }
    const uint8_t* at(size_t offset) const { return in_.data() + pos_ + offset; }
    uint64_t peek(size_t offset, size_t n) const {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | in_[pos_ + offset + i];
        return v;
    }
    // True when n bytes follow; otherwise the outline notes the shortfall.
    bool need(size_t n) {
        if (has(n)) return true;
        o_.shortAt = pos_;
        o_.shortNeed = n;
        o_.shortHave = in_.size() - pos_;
        return false;
    }
    bool skip(size_t n) {
        if (!need(n)) return false;
        pos_ += n;
        return true;
    }
    // A count of `bytes` bytes, then that many records of `size` bytes; the
    // first record, when there is one, is handed to check before the skip.
    template <class Check>
    bool list(size_t bytes, size_t size, Check check) {
        if (!need(bytes)) return false;
        const size_t n = size_t(peek(0, bytes));
        pos_ += bytes;
        if (!need(n * size)) return false;
        if (n > 0 && !check(at(0))) return false;
        pos_ += n * size;
        return true;
    }
    bool list(size_t bytes, size_t size) {
        return list(bytes, size, [](const uint8_t*) { return true; });
    }

private:
    const Bytes& in_;
    size_t pos_;
    Outline& o_;
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool isNullTime(uint32_t s) { return s == 0 || s == 0xFFFFFFFFu; }

// The first implausible value an outline meets is what it reports; each
// check returns false once one has been seen, so the outline stops there.
struct Findings {
    Outline& o;
    size_t base;  // offset of the transfer's data in the input
    const uint8_t* origin;

    bool note(const uint8_t* p, const char* what) {
        o.implausible = what;
        o.implausibleAt = base + size_t(p - origin);
        return false;
    }
    bool time(const uint8_t* p, const char* what) {
        const uint32_t s = be32(p);
        return isNullTime(s) || plausibleTime(s) || note(p, what);
    }
    bool day(const uint8_t* p, const char* what) { return plausibleTime(be32(p)) || note(p, what); }
    // Speed blocks follow each other in time: the last begins after the first.
    bool speedBlocks(const uint8_t* first, size_t n, size_t size) {
        if (!day(first, "implausible speed block time")) return false;
        const uint8_t* last = first + (n - 1) * size;
        return n < 2 || be32(last) > be32(first) || note(last, "speed blocks out of time order");
    }
    bool text(const uint8_t* p, size_t n, const char* what) { return printableText(p, n) || note(p, what); }
    // A FullCardNumber: type, nation, then 16 IA5 characters.
    bool card(const uint8_t* p) { return text(p + 2, 16, "unprintable card number"); }
};

// Outlines a first-generation transfer: fixed layouts with counted lists of
// fixed-size records. False when it does not fit or is implausible.
bool gen1Body(uint8_t trep, Cursor& c, Findings& f) {
    switch (trep) {
        case kOverview1:
            return c.need(kGen1Certificates + 17 + 15 + 4 + 8 + 1 + 58) && c.skip(kGen1Certificates) &&
                   f.text(c.at(0), 17, "unprintable vehicle identification number") &&
                   f.time(c.at(32), "implausible current date and time") &&
                   f.time(c.at(36), "implausible start of the downloadable period") &&
                   f.time(c.at(40), "implausible end of the downloadable period") && f.card(c.at(45 + 4)) &&
                   c.skip(45 + 58) && c.list(1, 98, [&](const uint8_t* r) { return f.card(r + 80); }) &&  // locks
                   c.list(1, 31, [&](const uint8_t* r) { return f.card(r + 5); });                       // controls
        case kActivities1:
            return c.need(7) && f.day(c.at(0), "implausible date of the day") && c.skip(7) &&
                   c.list(2, 129, [&](const uint8_t* r) { return f.card(r + 72); }) &&  // card insertions
                   c.list(2, 2) &&                                                      // activity changes
                   c.list(1, 28, [&](const uint8_t* r) { return f.card(r); }) &&        // places
                   c.list(2, 5, [&](const uint8_t* r) { return f.time(r, "implausible specific condition time"); });
        case kEventsFaults1:
            return c.list(1, 82, [&](const uint8_t* r) { return f.card(r + 10); }) &&  // faults
                   c.list(1, 83, [&](const uint8_t* r) { return f.card(r + 10); }) &&  // events
                   c.need(9) && f.time(c.at(0), "implausible last overspeed control time") &&
                   f.time(c.at(4), "implausible first overspeed time") && c.skip(9) &&
                   c.list(1, 31, [&](const uint8_t* r) { return f.card(r + 12); }) &&  // overspeeding events
                   c.list(1, 98, [&](const uint8_t* r) { return f.card(r + 80); });    // time adjustments
        case kDetailedSpeed1: {
            const size_t n = c.has(2) ? size_t(c.peek(0, 2)) : 0;
            return c.list(2, 64, [&](const uint8_t* r) { return f.speedBlocks(r, n, 64); });
        }
        case kTechnical1:
            return c.need(116 + 20) && f.text(c.at(72), 16, "unprintable unit part number") &&
                   f.text(c.at(108), 8, "unprintable unit approval number") && c.skip(116 + 20) &&
                   c.list(1, 167, [&](const uint8_t* r) {
                       return f.card(r + 73) && f.text(r + 95, 17, "unprintable vehicle identification number");
                   });
        default: return false;
    }
}

Outline gen1(const Bytes& in, size_t pos) {
    Outline o;
    Cursor c(in, pos + 2, o);
    Findings f{o, pos + 2, in.data() + pos + 2};
    if (!gen1Body(in[pos + 1], c, f) || !c.skip(kGen1Signature)) return o;
    o.fits = true;
    o.end = c.pos();
    return o;
}

bool atNextTransfer(const Bytes& in, size_t p) {
    return p + 1 < in.size() && in[p] == 0x76 && isKnownTrep(in[p + 1]);
}

// The check of the first record of a second-generation array, by type (and
// of the last one, for speed blocks).
bool firstRecord(uint8_t type, size_t size, size_t count, const uint8_t* r, Findings& f) {
    switch (type) {
        case 0x03: return size != 4 || f.time(r, "implausible current date and time");
        case 0x06: return size != 4 || f.day(r, "implausible date of the day");
        case 0x0A: return size != 17 || f.text(r, 17, "unprintable vehicle identification number");
        case 0x0D: return size < 131 || f.card(r + 72);
        case 0x12: return size != 64 || f.speedBlocks(r, count, size);
        case 0x19: return size < 126 || f.text(r + 72, 16, "unprintable unit part number");
        default: return true;
    }
}

// Outlines a second-generation transfer: record arrays up to and with the
// signature array, or up to the next transfer when the signature is missing.
Outline gen2(const Bytes& in, size_t pos, size_t maxSteps) {
    Outline o;
    Findings f{o, pos + 2, in.data() + pos + 2};
    Cursor c(in, pos + 2, o);
    bool readable = false, identified = false;
    for (;;) {
        if (!c.has(1)) {
            o.unsignedEnd = true;
            o.shortAt = c.pos();
            return o;
        }
        if (atNextTransfer(in, c.pos())) break;
        if (++o.steps > maxSteps || !c.need(5)) return o;
        const uint8_t type = *c.at(0);
        const size_t size = size_t(c.peek(1, 2)), count = size_t(c.peek(3, 2));
        c.skip(5);
        if (!c.need(size * count)) return o;
        if (count > 0 && !firstRecord(type, size, count, c.at(0), f)) return o;
        c.skip(size * count);
        if (type == kSignatureRecordType) break;
        if (isReadableArray(type, uint16_t(size))) readable = true;
        if (type == 0x0A) identified = true;
    }
    // Some arrays must be readable, and an overview names its vehicle.
    if (!readable) f.note(in.data() + pos + 2, "no readable record array");
    else if (!identified && (in[pos + 1] == kOverview2 || in[pos + 1] == kOverview2v2))
        f.note(in.data() + pos + 2, "no vehicle identification number in the overview");
    o.fits = true;
    o.end = c.pos();
    return o;
}

}  // namespace

bool plausibleTime(uint32_t seconds) { return seconds >= kEarliest && seconds < kLatest; }

bool printableText(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if ((p[i] < 0x20 || p[i] > 0x7E) && p[i] != 0x00 && p[i] != 0xFF) return false;
    return true;
}

std::string implausibility(const Outline& o) {
    return o.implausible ? std::string(o.implausible) + " at offset " + std::to_string(o.implausibleAt) : "";
}

std::string shortfall(const Outline& o, uint8_t trep) {
    if (o.unsignedEnd)
        return "transfer 0x" + hex2(trep) + " ends at offset " + std::to_string(o.shortAt) + " without its signature";
    return "truncated data: need " + std::to_string(o.shortNeed) + " bytes at offset " + std::to_string(o.shortAt) +
           ", have " + std::to_string(o.shortHave);
}

Outline outlineTransfer(const Bytes& in, size_t pos, size_t maxSteps) {
    if (pos + 2 > in.size() || in[pos] != 0x76) return {};
    const uint8_t trep = in[pos + 1];
    if (trep == kInterfaceVersion) {  // two bytes, no signature
        Outline o;
        Cursor c(in, pos + 2, o);
        o.fits = c.skip(2);
        o.end = c.pos();
        return o;
    }
    if (trep >= kOverview1 && trep <= kTechnical1) return gen1(in, pos);
    if (trep > 0x20 && isKnownTrep(trep)) return gen2(in, pos, maxSteps);
    return {};
}

}  // namespace ddd::vu
