// decodeCard: a driver-card download into the output object. Every data EF
// becomes one block under its key (a signed EF with "verified" and, when the
// file carries one, a "<key>_sig" block holding the signature); certificates
// become Base64 texts. EFs that are not in the file leave no key.
#include <exception>

#include "decoder/card_blocks.h"
#include "decoder/card_files.h"
#include "decoder/dd_types.h"
#include "decoder/decode.h"
#include "decoder/signatures.h"

namespace ddd {

namespace {

std::string efName(const CardEf& ef, const std::string& key) {
    return "EF " + hex4(ef.fid) + " (" + key + ") at offset " + std::to_string(ef.offset);
}

// Decode one EF into out; false when it was left out.
bool addBlock(const CardEf& ef, kv::Record& out, Log& log) {
    const std::string key = cardBlockKey(ef.fid, ef.generation());
    if (key.empty()) {
        log.warn("EF " + hex4(ef.fid) + " at offset " + std::to_string(ef.offset) +
                 " does not belong to the first-generation application, skipped");
        return false;
    }
    if (out.has(key)) {
        log.warn(efName(ef, key) + " repeats a block already read, skipped");
        return false;
    }
    if (cardBlockKind(ef.fid) == BlockKind::Certificate) {
        out.set(key, dd::certificate(ef.data, ef.size));
        return true;
    }
    kv::Record block;
    try {
        block = decodeCardBlock(ef, log);
    } catch (const ReadError& e) {
        log.warn(efName(ef, key) + " is damaged (" + e.what() + "), block left out");
        return false;
    }
    if (isSignedCardFid(ef.fid)) block.set("verified", false);
    out.set(key, std::move(block));
    if (ef.signature) out.set(key + "_sig", signatureBlock(ef));
    return true;
}

// A download that ends in trailing data or was cut short is only worth
// showing when the card identification was read before that end.
void requireIdentification(CardFileEnd end, const kv::Record& result) {
    if (end == CardFileEnd::Complete) return;
    for (int gen : {1, 2})
        if (result.has(cardBlockKey(0x0520, gen))) return;
    throw CardError(std::string(end == CardFileEnd::Cut ? "truncated card download" : "unreadable card download") +
                    ": the card identification (EF 0x0520) was not read before the " +
                    (end == CardFileEnd::Cut ? "end of the file" : "trailing data"));
}

}  // namespace

bool decodeCard(const std::vector<uint8_t>& in, kv::Record& out, Log& log, const sig::RootKeys& keys) {
    try {
        CardFileEnd end = CardFileEnd::Complete;
        const std::vector<CardEf> efs = splitCardFile(in, log, &end);
        kv::Record result;
        size_t decoded = 0;
        for (const CardEf& ef : efs)
            if (addBlock(ef, result, log)) ++decoded;
        if (decoded == 0) throw CardError("no readable card file in the download");
        requireIdentification(end, result);
        verifyCardSignatures(efs, result, keys, log);
        out = std::move(result);
        return true;
    } catch (const CardError& e) {
        log.error(e.what());
    } catch (const std::exception& e) {
        log.error(std::string("card download could not be read: ") + e.what());
    }
    return false;
}

}  // namespace ddd
