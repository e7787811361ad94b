// decodeCard: a driver-card download into the output object. Every data EF
// becomes one block under its key (a signed EF with "verified" and, when the
// file carries one, a "<key>_sig" block holding the signature); certificates
// become Base64 texts. EFs that are not in the file leave no key.
//
// The blocks are written in the order of their keys, the output's order,
// through one small buffer that goes out as it fills, so that a card's text
// (some twenty times the download) is never held whole. The signatures are
// checked first, so each flag is written with its verdict. What reading an EF
// logs is kept with it and logged in the order of the file once all are
// read, as if they had been read in that order. When the download can still
// turn out unreadable after its blocks are read (it was cut short, or an
// activity pointer is outside its ring), the text is held until then: a
// download that fails hands nothing over.
#include <algorithm>
#include <exception>
#include <string>

#include "decoder/card_blocks.h"
#include "decoder/card_files.h"
#include "decoder/dd_types.h"
#include "decoder/decode.h"
#include "decoder/signatures.h"
#include "decoder/trailing_data.h"

namespace ddd {

namespace {

// The text goes out in pieces of about this size; the buffer has room for
// a piece and the largest block but the activity (a year of vehicles used,
// some sixty kilobytes) from the start, so that it is not copied as it grows.
constexpr size_t kPiece = 32 * 1024, kBuffer = 128 * 1024;

// One member of the output: the block of efs[ef], or its signature block;
// ef kLost: what the end of the file cut short.
constexpr size_t kLost = size_t(-1);
struct Member {
    std::string key;
    size_t ef;
    bool signature;
};

std::string efName(const CardEf& ef, const std::string& key) {
    return "EF " + hex4(ef.fid) + " (" + key + ") at offset " + std::to_string(ef.offset);
}

std::string foreignEf(const CardEf& ef) {
    return "EF " + hex4(ef.fid) + " at offset " + std::to_string(ef.offset) +
           " does not belong to the first-generation application, skipped";
}

// The members in output order; EFs without a key get their warning.
std::vector<Member> members(const std::vector<CardEf>& efs, std::vector<Log>& logs, bool cut) {
    std::vector<Member> out;
    if (cut) out.push_back({kLeftOutKey, kLost, false});
    for (size_t i = 0; i < efs.size(); ++i) {
        const CardEf& ef = efs[i];
        std::string key = cardBlockKey(ef.fid, ef.generation());
        if (key.empty()) {
            logs[i].warn(foreignEf(ef));
            continue;
        }
        if (ef.signature && cardBlockKind(ef.fid) == BlockKind::Data) out.push_back({key + "_sig", i, true});
        out.push_back({std::move(key), i, false});
    }
    std::sort(out.begin(), out.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
    return out;
}

// Writes the block of one EF under its key; false (the EF logged as damaged,
// the writer as before) when it was left out. A block that fails after part
// of it went out fails the download.
bool writeBlock(const CardEf& ef, const std::string& key, bool verified, JsonOut& w, Log& log) {
    const JsonOut::Mark before = w.mark();
    w.key(key);
    if (cardBlockKind(ef.fid) == BlockKind::Certificate) {
        put(w, dd::certificate(ef.data, ef.size));
        return true;
    }
    try {
        decodeCardBlock(ef, w, log, isSignedCardFid(ef.fid) ? "verified" : nullptr, verified);
        w.flagNextObject(nullptr);  // a block that opened no object takes no flag
    } catch (const ReadError& e) {
        w.flagNextObject(nullptr);
        if (!w.canRewind(before))
            throw std::runtime_error(efName(ef, key) + " is damaged (" + e.what() + ") after it was written out");
        w.rewind(before);
        log.warn(efName(ef, key) + " is damaged (" + e.what() + "), block left out");
        return false;
    }
    return true;
}

// A download found unreadable while its blocks were read in output order is
// read again in file order, as far as the EF that fails: the lines logged
// are those of that order, up to the error (why, when no EF fails then).
void failInFileOrder(const std::vector<CardEf>& efs, Log& log, const std::string& why) {
    for (const CardEf& ef : efs) {
        const std::string key = cardBlockKey(ef.fid, ef.generation());
        if (key.empty()) {
            log.warn(foreignEf(ef));
            continue;
        }
        JsonOut w;
        w.beginObject();
        try {
            writeBlock(ef, key, false, w, log);
        } catch (const CardError& e) {
            log.error(e.what());
            return;
        } catch (const std::exception& e) {
            log.error(std::string("card download could not be read: ") + e.what());
            return;
        }
    }
    log.error("card download could not be read: " + why);
}

// A download that ends in trailing data or was cut short is only worth
// showing when the card identification was read before that end.
std::string missingIdentification(CardFileEnd end, const std::vector<CardEf>& efs, const std::vector<bool>& read) {
    if (end == CardFileEnd::Complete) return {};
    for (size_t i = 0; i < efs.size(); ++i)
        if (read[i] && efs[i].fid == 0x0520) return {};
    return std::string(end == CardFileEnd::Cut ? "truncated card download" : "unreadable card download") +
           ": the card identification (EF 0x0520) was not read before the " +
           (end == CardFileEnd::Cut ? "end of the file" : "trailing data");
}

// Whether a file of the card's applications was read with something in it:
// the chip's two files and the certificates alone hold nothing to show.
bool holdsData(const std::vector<CardEf>& efs, const std::vector<bool>& read) {
    for (size_t i = 0; i < efs.size(); ++i) {
        const uint16_t fid = efs[i].fid;
        if (!read[i] || fid == 0x0002 || fid == 0x0005 || (fid >> 8) == 0xC1) continue;
        if (!onlyFiller(efs[i].data, efs[i].size)) return true;
    }
    return false;
}

}  // namespace

bool decodeCard(const std::vector<uint8_t>& in, const JsonSink& sink, Log& log, const sig::RootKeys& keys) {
    CardFileEnd end = CardFileEnd::Complete;
    LeftOut cut;
    std::vector<CardEf> efs;
    try {
        efs = splitCardFile(in, log, &end, &cut);
    } catch (const CardError& e) {
        log.error(e.what());
        return false;
    } catch (const std::exception& e) {
        log.error(std::string("card download could not be read: ") + e.what());
        return false;
    }
    const bool hold = end != CardFileEnd::Complete || std::any_of(efs.begin(), efs.end(), cardBlockFailsDownload);
    std::string held;
    const JsonSink holder = [&held](std::string_view part) { held.append(part); };
    JsonOut w;
    w.reserve(kBuffer);
    w.spillTo(hold ? &holder : &sink, kPiece);
    std::vector<Log> logs(efs.size(), Log::deferred());
    std::vector<bool> read(efs.size(), false), flagged(efs.size(), false);
    size_t decoded = 0;
    CardSignatureChecks checks;
    try {
        const std::vector<Member> order = members(efs, logs, end == CardFileEnd::Cut);
        checks = checkCardSignatures(efs, keys);
        // Nothing goes out before a block has been read whole (the first spill
        // point is inside or after one): a download with none hands nothing over.
        w.beginObject();
        for (const Member& m : order) {
            if (m.ef == kLost) {
                writeLeftOut(w, {cut});
                w.spillPoint();
                continue;
            }
            const CardEf& ef = efs[m.ef];
            if (m.signature) {
                if (!read[m.ef]) continue;
                w.key(m.key);
                signatureBlock(ef, w);
            } else {
                const size_t flags = w.flagsWritten();
                if (!writeBlock(ef, m.key, checks.verified[m.ef], w, logs[m.ef])) continue;
                read[m.ef] = true;
                flagged[m.ef] = w.flagsWritten() != flags;
                ++decoded;
            }
            w.spillPoint();
        }
    } catch (const std::exception& e) {
        failInFileOrder(efs, log, e.what());
        return false;
    }
    for (const Log& l : logs) log.replay(l);
    if (decoded == 0) {
        log.error("no readable card file in the download");
        return false;
    }
    if (const std::string missing = missingIdentification(end, efs, read); !missing.empty()) {
        log.error(missing);
        return false;
    }
    if (!holdsData(efs, read)) {
        log.error("nothing to read: the download holds none of the card's files, or only 0x00 or 0xFF bytes in them");
        return false;
    }
    logCardSignatures(checks, efs, flagged, keys, log);
    w.endObject();
    w.spillNow();
    if (hold) sink(held);
    return true;
}

bool decodeCard(const std::vector<uint8_t>& in, std::string& json, Log& log, const sig::RootKeys& keys) {
    std::string out;
    if (!decodeCard(in, [&](std::string_view part) { out.append(part); }, log, keys)) return false;
    json = std::move(out);
    return true;
}

}  // namespace ddd
