#include "decoder/card_files.h"

#include <cstdio>

#include "decoder/card_blocks.h"
#include "decoder/decode.h"
#include "decoder/trailing_data.h"

namespace ddd {

std::string hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", unsigned(v));
    return buf;
}

bool isKnownCardFid(uint16_t fid) {
    switch (fid) {
    case 0x0002: case 0x0005: case 0x0501: case 0x050E: case 0x0502: case 0x0503: case 0x0504:
    case 0x0505: case 0x0506: case 0x0507: case 0x0508: case 0x0520: case 0x0521: case 0x0522:
    case 0x0523: case 0x0524: case 0x0525: case 0x0526: case 0x0527: case 0x0528: case 0x0529:
    case 0x0530: case 0x0540: case 0xC100: case 0xC101: case 0xC108: case 0xC109:
        return true;
    default:
        return false;
    }
}

namespace {

struct Tlv {
    uint16_t fid;
    uint8_t appendix;
    uint16_t length;
    size_t offset;
};

bool readTlvHeader(const std::vector<uint8_t>& in, size_t pos, Tlv& t) {
    if (pos + 5 > in.size()) return false;
    t.fid = uint16_t(in[pos] << 8 | in[pos + 1]);
    t.appendix = in[pos + 2];
    t.length = uint16_t(in[pos + 3] << 8 | in[pos + 4]);
    t.offset = pos;
    return true;
}

bool looksLikeCardStart(const std::vector<uint8_t>& in, size_t pos) {
    Tlv t;
    return readTlvHeader(in, pos, t) && isKnownCardFid(t.fid) && t.appendix <= 3;
}

std::string where(const Tlv& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "EF %s appendix 0x%02X at offset %zu", hex4(t.fid).c_str(), unsigned(t.appendix),
                  t.offset);
    return buf;
}

bool isDataAppendix(uint8_t a) { return a == 0x00 || a == 0x02; }
bool isSignatureAppendix(uint8_t a) { return a == 0x01 || a == 0x03; }

// A known file with one of the four appendices of the download format, or
// the 0x81 signature appendix that some national cards write.
bool isStandardHeader(const Tlv& t) {
    return isKnownCardFid(t.fid) && (t.appendix <= 0x03 || t.appendix == 0x81) && t.length != 0xFFFF;
}

bool fitsInFile(const std::vector<uint8_t>& in, const Tlv& t) { return t.offset + 5 + size_t(t.length) <= in.size(); }

// Whether the TLV at t starts another element of the download. A known file
// does even when it is cut short by the end of the file; anything else only
// when it fits and the file ends, or a known file starts, right after it.
// Padding (a file identifier of 0x0000 or 0xFFFF) never does.
bool startsElement(const std::vector<uint8_t>& in, const Tlv& t) {
    if (isStandardHeader(t)) return true;
    if (t.fid == 0x0000 || t.fid == 0xFFFF || t.length == 0xFFFF || !fitsInFile(in, t)) return false;
    const size_t next = t.offset + 5 + t.length;
    Tlv n;
    return next == in.size() || (readTlvHeader(in, next, n) && isStandardHeader(n));
}

void warnTrailing(const std::vector<uint8_t>& in, size_t pos, Log& log) {
    log.warn(trailingDataWarning(in, pos, "they do not start a card file"));
}

// The element at t as a reader would look it up: "EF 0x0504 (card_driver_activity_2)",
// "signature of EF 0x0504 (...)" for appendices 1 and 3; by its appendix
// when it has no block.
std::string elementName(const Tlv& t) {
    const std::string key = t.appendix <= 0x03 ? cardBlockKey(t.fid, t.appendix >= 0x02 ? 2 : 1) : "";
    if (key.empty()) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "EF %s appendix 0x%02X", hex4(t.fid).c_str(), unsigned(t.appendix));
        return buf;
    }
    const std::string name = "EF " + hex4(t.fid) + " (" + key + ")";
    return isSignatureAppendix(t.appendix) ? "signature of " + name : name;
}

void warnCut(const std::vector<uint8_t>& in, const Tlv& t, Log& log) {
    const size_t present = in.size() - t.offset - 5;
    log.warn("download incomplete: " + elementName(t) + " at offset " + std::to_string(t.offset) +
             " is cut short by the end of the file (" + byteCount(t.length) + " declared, " +
             std::to_string(present) + " present), left out");
}

// Files that every download signs: all but the chip's two, the certificates
// and the date of the last card download (signed by some tools only).
bool isSignedFile(uint16_t fid) { return fid != 0x0002 && fid != 0x0005 && fid != 0x050E && (fid >> 8) != 0xC1; }

// The output key of the element at t, "<key>_sig" for a signature; "" when it has none.
std::string elementKey(const Tlv& t) {
    if (t.appendix > 0x03) return "";
    const std::string key = cardBlockKey(t.fid, t.appendix >= 0x02 ? 2 : 1);
    return key.empty() || !isSignatureAppendix(t.appendix) ? key : key + "_sig";
}

}  // namespace

std::vector<CardEf> splitCardFile(const std::vector<uint8_t>& in, Log& log, CardFileEnd* end, LeftOut* cut) {
    size_t pos = 0;
    if (in.size() >= 2 && in[0] == 0x76 && in[1] == 0x06 && looksLikeCardStart(in, 2)) {
        log.info("card downloaded through a vehicle unit: skipping the 2-byte 76 06 prefix");
        pos = 2;
    }
    if (in.empty()) throw CardError("not a card download: the input is empty");
    if (!looksLikeCardStart(in, pos))
        throw CardError("not a card download: no card file identifier at offset " + std::to_string(pos));

    std::vector<CardEf> efs;
    CardFileEnd how = CardFileEnd::Complete;
    size_t elements = 0;  // complete TLVs read, whatever they held
    Tlv last{};           // the last of them
    bool signatures = false;  // the download carries signatures at all
    LeftOut lost;             // the element the end of the file cut short
    while (pos < in.size()) {
        Tlv t;
        if (!readTlvHeader(in, pos, t)) {
            // Fewer than 5 bytes: the header of a known file cut short, or trailing bytes.
            const bool known = in.size() - pos >= 2 && isKnownCardFid(uint16_t(in[pos] << 8 | in[pos + 1]));
            if (known) {
                log.warn("download incomplete: the header of an EF " + hex4(uint16_t(in[pos] << 8 | in[pos + 1])) +
                         " element at offset " + std::to_string(pos) + " is cut short by the end of the file (" +
                         std::to_string(in.size() - pos) + " of 5 bytes), left out");
                how = CardFileEnd::Cut;
                Tlv h{uint16_t(in[pos] << 8 | in[pos + 1]), in.size() - pos >= 3 ? in[pos + 2] : uint8_t(0), 0, pos};
                lost = LeftOut{elementKey(h), "", pos, "cut short"};
            } else {
                warnTrailing(in, pos, log);
                how = CardFileEnd::Trailing;
            }
            break;
        }
        if (elements == 0 && (t.length == 0xFFFF || !fitsInFile(in, t)))
            throw CardError("length " + std::to_string(t.length) + " of " + where(t) + " runs past the end of the file (" +
                            std::to_string(in.size()) + " bytes)");
        if (!startsElement(in, t)) {
            warnTrailing(in, pos, log);
            how = CardFileEnd::Trailing;
            break;
        }
        if (!fitsInFile(in, t)) {
            warnCut(in, t, log);
            how = CardFileEnd::Cut;
            lost = LeftOut{elementKey(t), "", t.offset, "cut short"};
            break;
        }
        const size_t body = pos + 5;
        pos = body + t.length;
        ++elements;
        last = t;
        signatures = signatures || isSignatureAppendix(t.appendix) || t.appendix == 0x81;

        if (!isKnownCardFid(t.fid)) {
            if (!log.full())
                log.warn("unknown file identifier: " + where(t) + ", " + std::to_string(t.length) + " bytes skipped");
            continue;
        }
        if (isSignatureAppendix(t.appendix)) {
            CardEf* prev = efs.empty() ? nullptr : &efs.back();
            if (!prev || prev->fid != t.fid || prev->appendix + 1 != t.appendix || prev->signature ||
                prev->offset + 5 + prev->size != t.offset) {
                if (!log.full()) log.warn("signature without its data: " + where(t) + ", skipped");
                continue;
            }
            prev->signature = in.data() + body;
            prev->signatureSize = t.length;
            continue;
        }
        if (!isDataAppendix(t.appendix)) {
            if (!log.full())
                log.warn("unknown appendix: " + where(t) + ", " + std::to_string(t.length) + " bytes skipped");
            continue;
        }
        bool duplicate = false;
        for (const CardEf& e : efs) duplicate = duplicate || (e.fid == t.fid && e.appendix == t.appendix);
        if (duplicate) {
            if (!log.full()) log.warn("repeated file: " + where(t) + ", the first one is kept");
            continue;
        }
        CardEf ef;
        ef.fid = t.fid;
        ef.appendix = t.appendix;
        ef.offset = t.offset;
        ef.data = in.data() + body;
        ef.size = t.length;
        efs.push_back(ef);
    }
    // A file that ends on signed data without its signature lost that signature.
    if (how == CardFileEnd::Complete && signatures && isDataAppendix(last.appendix) && isKnownCardFid(last.fid) &&
        isSignedFile(last.fid)) {
        log.warn("download incomplete: the " + elementName(Tlv{last.fid, uint8_t(last.appendix + 1), 0, 0}) +
                 " is missing at the end of the file");
        how = CardFileEnd::Cut;
        lost = LeftOut{elementKey(Tlv{last.fid, uint8_t(last.appendix + 1), 0, 0}), "", pos, "missing"};
    }
    if (end) *end = how;
    if (cut) *cut = lost;
    return efs;
}

}  // namespace ddd
