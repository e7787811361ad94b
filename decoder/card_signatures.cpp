/*
 * Checks the signatures of a card's data files and reports the failures, in two steps.
 * checkCardSignatures takes each generation in turn, obtains one signer key from the card's own
 * certificates and the given root keys, and tests that generation's signed files with it.
 * logCardSignatures turns the results into warnings, restricted to the files the caller flagged.
 * Results are tied to files by index, so both calls need the same unchanged list.
 */
#include <map>
#include <string>

#include "decoder/card_blocks.h"
#include "decoder/decode.h"
#include "decoder/signatures.h"

namespace ddd {

namespace {

sig::CertBytes certificate(const std::vector<CardEf>& efs, uint16_t fid, uint8_t appendix) {
    for (const CardEf& ef : efs)
        if (ef.fid == fid && ef.appendix == appendix) return {ef.data, ef.size};
    return {};
}

// File 0xC108 serves both generations and is told apart by its appendix, 0 for the first and 2 for
// the second. The second generation also passes on the equipment types it accepts: driver or
// workshop card signing.
sig::Signer cardSigner(const std::vector<CardEf>& efs, int gen, const sig::RootKeys& keys) {
    if (gen == 1) return sig::gen1Signer(keys, certificate(efs, 0xC108, 0), certificate(efs, 0xC100, 0));
    return sig::gen2Signer(keys, certificate(efs, 0xC109, 2), certificate(efs, 0xC108, 2),
                           certificate(efs, 0xC101, 2), {sig::kDriverCardSign, sig::kWorkshopCardSign});
}

bool isSignedOf(const CardEf& ef, int gen) {
    return ef.generation() == gen && isSignedCardFid(ef.fid) && !cardBlockKey(ef.fid, gen).empty();
}

}  // namespace

// 0x050E counts as signed here, although splitCardFile does not expect a signature after it.
bool isSignedCardFid(uint16_t fid) { return fid != 0x0002 && fid != 0x0005 && (fid & 0xFF00) != 0xC100; }

CardSignatureChecks checkCardSignatures(const std::vector<CardEf>& efs, const sig::RootKeys& keys) {
    CardSignatureChecks c;
    c.verified.assign(efs.size(), false);
    c.why.assign(efs.size(), std::string());
    if (keys.empty()) return c;
    for (int gen : {1, 2}) {
        CardSignatureChecks::Generation& g = c.generations[gen - 1];
        for (const CardEf& ef : efs) g.needed = g.needed || isSignedOf(ef, gen);
        if (!g.needed) continue;
        g.signer = cardSigner(efs, gen, keys);
        // Without a key the files stay unverified with an empty reason. The cause is in
        // signer.why, which logCardSignatures reports once for the whole generation.
        if (!g.signer.key) continue;
        for (size_t i = 0; i < efs.size(); ++i) {
            const CardEf& ef = efs[i];
            if (!isSignedOf(ef, gen)) continue;
            // This reason survives only when the file has no signature; a failed check replaces
            // it.
            std::string why = "no signature follows its data";
            bool ok = false;
            if (ef.signature) {
                ok = gen == 1 ? sig::verifyGen1Signature(*g.signer.key, ef.data, ef.size, ef.signature,
                                                         ef.signatureSize, why)
                              : sig::verifyGen2Signature(*g.signer.key, ef.data, ef.size, ef.signature,
                                                         ef.signatureSize, why);
            }
            c.verified[i] = ok;
            if (!ok) c.why[i] = why;
        }
    }
    return c;
}

void logCardSignatures(const CardSignatureChecks& checks, const std::vector<CardEf>& efs,
                       const std::vector<bool>& flagged, const sig::RootKeys& keys, Log& log) {
    if (keys.empty()) return;
    for (int gen : {1, 2}) {
        std::vector<size_t> blocks;
        for (size_t i = 0; i < efs.size(); ++i)
            if (flagged[i] && isSignedOf(efs[i], gen)) blocks.push_back(i);
        if (blocks.empty()) continue;
        const sig::Signer& signer = checks.generations[gen - 1].signer;
        if (!signer.key) {
            std::string names;
            for (size_t i : blocks) names += (names.empty() ? "" : ", ") + cardBlockKey(efs[i].fid, gen);
            log.warn(std::string(gen == 1 ? "first-generation" : "second-generation") +
                     " card signatures not verified, " + signer.why + ": " + names);
            continue;
        }
        for (size_t i : blocks)
            if (!checks.verified[i])
                log.warn("signature of " + cardBlockKey(efs[i].fid, gen) + " not verified: " + checks.why[i]);
    }
}

}  // namespace ddd
