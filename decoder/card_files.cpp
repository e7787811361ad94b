#include "decoder/card_files.h"

#include <cstdio>

#include "decoder/decode.h"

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

}  // namespace

std::vector<CardEf> splitCardFile(const std::vector<uint8_t>& in, Log& log) {
    size_t pos = 0;
    if (in.size() >= 2 && in[0] == 0x76 && in[1] == 0x06 && looksLikeCardStart(in, 2)) {
        log.info("card downloaded through a vehicle unit: skipping the 2-byte 76 06 prefix");
        pos = 2;
    }
    if (in.empty()) throw CardError("not a card download: the input is empty");
    if (!looksLikeCardStart(in, pos))
        throw CardError("not a card download: no card file identifier at offset " + std::to_string(pos));

    std::vector<CardEf> efs;
    while (pos < in.size()) {
        Tlv t;
        if (!readTlvHeader(in, pos, t))
            throw CardError("truncated card download: " + std::to_string(in.size() - pos) +
                            " bytes left at offset " + std::to_string(pos) + ", a file header needs 5");
        const size_t body = pos + 5;
        if (t.length == 0xFFFF || body + t.length > in.size())
            throw CardError("length " + std::to_string(t.length) + " of " + where(t) + " runs past the end of the file (" +
                            std::to_string(in.size()) + " bytes)");
        pos = body + t.length;

        if (!isKnownCardFid(t.fid)) {
            log.warn("unknown file identifier: " + where(t) + ", " + std::to_string(t.length) + " bytes skipped");
            continue;
        }
        if (t.appendix == 0x01 || t.appendix == 0x03) {
            CardEf* prev = efs.empty() ? nullptr : &efs.back();
            if (!prev || prev->fid != t.fid || prev->appendix + 1 != t.appendix || prev->signature ||
                prev->offset + 5 + prev->size != t.offset) {
                log.warn("signature without its data: " + where(t) + ", skipped");
                continue;
            }
            prev->signature = in.data() + body;
            prev->signatureSize = t.length;
            continue;
        }
        if (t.appendix != 0x00 && t.appendix != 0x02) {
            log.warn("unknown appendix: " + where(t) + ", " + std::to_string(t.length) + " bytes skipped");
            continue;
        }
        bool duplicate = false;
        for (const CardEf& e : efs) duplicate = duplicate || (e.fid == t.fid && e.appendix == t.appendix);
        if (duplicate) {
            log.warn("repeated file: " + where(t) + ", the first one is kept");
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
    return efs;
}

}  // namespace ddd
