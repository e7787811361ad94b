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

sig::Signer cardSigner(const std::vector<CardEf>& efs, int gen, const sig::RootKeys& keys) {
    if (gen == 1) return sig::gen1Signer(keys, certificate(efs, 0xC108, 0), certificate(efs, 0xC100, 0));
    return sig::gen2Signer(keys, certificate(efs, 0xC109, 2), certificate(efs, 0xC108, 2),
                           certificate(efs, 0xC101, 2), {sig::kDriverCardSign, sig::kWorkshopCardSign});
}

struct SignedBlock {
    const CardEf* ef;
    std::string key;
    bool* verified;
};

void verifyGeneration(const std::vector<CardEf>& efs, int gen, std::map<std::string, bool>& verdicts,
                      const sig::RootKeys& keys, Log& log) {
    std::vector<SignedBlock> blocks;
    for (const CardEf& ef : efs) {
        if (ef.generation() != gen || !isSignedCardFid(ef.fid)) continue;
        const std::string key = cardBlockKey(ef.fid, gen);
        const auto v = verdicts.find(key);
        if (v != verdicts.end()) blocks.push_back({&ef, key, &v->second});
    }
    if (blocks.empty()) return;
    const sig::Signer signer = cardSigner(efs, gen, keys);
    const std::string generation = gen == 1 ? "first-generation" : "second-generation";
    if (!signer.key) {
        std::string names;
        for (const SignedBlock& b : blocks) names += (names.empty() ? "" : ", ") + b.key;
        log.warn(generation + " card signatures not verified, " + signer.why + ": " + names);
        return;
    }
    for (const SignedBlock& b : blocks) {
        std::string why = "no signature follows its data";
        bool ok = false;
        if (b.ef->signature) {
            ok = gen == 1 ? sig::verifyGen1Signature(*signer.key, b.ef->data, b.ef->size, b.ef->signature,
                                                     b.ef->signatureSize, why)
                          : sig::verifyGen2Signature(*signer.key, b.ef->data, b.ef->size, b.ef->signature,
                                                     b.ef->signatureSize, why);
        }
        *b.verified = ok;
        if (!ok) log.warn("signature of " + b.key + " not verified: " + why);
    }
}

}  // namespace

bool isSignedCardFid(uint16_t fid) { return fid != 0x0002 && fid != 0x0005 && (fid & 0xFF00) != 0xC100; }

void verifyCardSignatures(const std::vector<CardEf>& efs, std::map<std::string, bool>& verdicts,
                          const sig::RootKeys& keys, Log& log) {
    if (keys.empty()) return;
    verifyGeneration(efs, 1, verdicts, keys, log);
    verifyGeneration(efs, 2, verdicts, keys, log);
}

}  // namespace ddd
