// decodeCard: a driver-card download into the output object. Every data EF
// becomes one block under its key (a signed EF with "verified" and, when the
// file carries one, a "<key>_sig" block holding the signature); certificates
// become Base64 texts. EFs that are not in the file leave no key.
#include <exception>
#include <map>
#include <string>

#include "decoder/card_blocks.h"
#include "decoder/card_files.h"
#include "decoder/dd_types.h"
#include "decoder/decode.h"
#include "decoder/signatures.h"

namespace ddd {

namespace {

// The blocks read so far by key, each as its JSON text; a signed block's
// "verified" flag is set in its text once the signatures are checked.
struct Block {
    std::string json;
    size_t flag = JsonOut::npos;  // where the flag's "false" starts
};
using Blocks = std::map<std::string, Block>;

std::string efName(const CardEf& ef, const std::string& key) {
    return "EF " + hex4(ef.fid) + " (" + key + ") at offset " + std::to_string(ef.offset);
}

// Decode one EF into blocks; false when it was left out.
bool addBlock(const CardEf& ef, Blocks& blocks, Log& log) {
    const std::string key = cardBlockKey(ef.fid, ef.generation());
    if (key.empty()) {
        log.warn("EF " + hex4(ef.fid) + " at offset " + std::to_string(ef.offset) +
                 " does not belong to the first-generation application, skipped");
        return false;
    }
    if (blocks.count(key)) {
        log.warn(efName(ef, key) + " repeats a block already read, skipped");
        return false;
    }
    JsonOut w;
    // The driver activity's text is some forty times the size of its ring:
    // room for it at once spares copying it as it grows.
    if (ef.fid == 0x0504) w.reserve(48 * ef.size + 256);
    if (cardBlockKind(ef.fid) == BlockKind::Certificate) {
        put(w, dd::certificate(ef.data, ef.size));
        blocks[key].json = w.take();
        return true;
    }
    try {
        decodeCardBlock(ef, w, log, isSignedCardFid(ef.fid) ? "verified" : nullptr);
    } catch (const ReadError& e) {
        log.warn(efName(ef, key) + " is damaged (" + e.what() + "), block left out");
        return false;
    }
    Block& b = blocks[key];
    b.flag = w.flagOffset();
    b.json = w.take();
    if (ef.signature) {
        JsonOut s;
        signatureBlock(ef, s);
        blocks[key + "_sig"].json = s.take();
    }
    return true;
}

// A download that ends in trailing data or was cut short is only worth
// showing when the card identification was read before that end.
void requireIdentification(CardFileEnd end, const Blocks& blocks) {
    if (end == CardFileEnd::Complete) return;
    for (int gen : {1, 2})
        if (blocks.count(cardBlockKey(0x0520, gen))) return;
    throw CardError(std::string(end == CardFileEnd::Cut ? "truncated card download" : "unreadable card download") +
                    ": the card identification (EF 0x0520) was not read before the " +
                    (end == CardFileEnd::Cut ? "end of the file" : "trailing data"));
}

// The signature checks' verdicts into the blocks' flags.
void verify(const std::vector<CardEf>& efs, Blocks& blocks, const sig::RootKeys& keys, Log& log) {
    std::map<std::string, bool> verdicts;
    for (const auto& [key, b] : blocks)
        if (b.flag != JsonOut::npos) verdicts[key] = false;
    verifyCardSignatures(efs, verdicts, keys, log);
    for (const auto& [key, ok] : verdicts)
        if (ok) {
            Block& b = blocks[key];
            b.json.replace(b.flag, 5, "true");
        }
}

}  // namespace

bool decodeCard(const std::vector<uint8_t>& in, const JsonSink& sink, Log& log, const sig::RootKeys& keys) {
    Blocks blocks;
    try {
        CardFileEnd end = CardFileEnd::Complete;
        const std::vector<CardEf> efs = splitCardFile(in, log, &end);
        size_t decoded = 0;
        for (const CardEf& ef : efs)
            if (addBlock(ef, blocks, log)) ++decoded;
        if (decoded == 0) throw CardError("no readable card file in the download");
        requireIdentification(end, blocks);
        verify(efs, blocks, keys, log);
    } catch (const CardError& e) {
        log.error(e.what());
        return false;
    } catch (const std::exception& e) {
        log.error(std::string("card download could not be read: ") + e.what());
        return false;
    }
    // The keys, braces and commas go out between the blocks' own texts.
    JsonOut w;
    w.beginObject();
    for (auto& [key, b] : blocks) {
        w.key(key).raw("");
        sink(w.str());
        w.clear();
        sink(b.json);
        std::string().swap(b.json);
    }
    w.endObject();
    sink(w.str());
    return true;
}

bool decodeCard(const std::vector<uint8_t>& in, std::string& json, Log& log, const sig::RootKeys& keys) {
    std::string out;
    if (!decodeCard(in, [&](std::string_view part) { out.append(part); }, log, keys)) return false;
    json = std::move(out);
    return true;
}

}  // namespace ddd
