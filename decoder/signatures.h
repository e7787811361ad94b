// Checking the signatures of a decoded download and setting the verdict
// behind the "verified" flag of each signed block: true only when the certificate chain from an
// installed root key and the block's own signature both verify. Every block
// that stays false gets a warning that says which and why. A failed check
// never fails the decode; without root keys nothing is checked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "decoder/byte_reader.h"
#include "decoder/card_files.h"
#include "decoder/trust.h"
#include "decoder/vu_transfer.h"

namespace ddd {

class Log;

// A card EF that carries a signature in a download (all data EFs but the
// chip and ICC identifications).
bool isSignedCardFid(uint16_t fid);

// The signature checks of a card download, made before its blocks are
// written so that each "verified" flag goes out with its value; what they
// found is logged by logCardSignatures once the blocks' own lines are.
struct CardSignatureChecks {
    struct Generation {
        bool needed = false;  // a signed EF of this generation was found
        sig::Signer signer;
    };
    Generation generations[2];
    std::vector<bool> verified;     // by EF
    std::vector<std::string> why;   // by EF, why it did not verify
};
CardSignatureChecks checkCardSignatures(const std::vector<CardEf>& efs, const sig::RootKeys& keys);

// The warnings of the checks about the signed blocks that were written with
// their flag (flagged[i] for efs[i]): a missing signer once per generation,
// or each block that did not verify. Nothing without root keys.
void logCardSignatures(const CardSignatureChecks& checks, const std::vector<CardEf>& efs,
                       const std::vector<bool>& flagged, const sig::RootKeys& keys, Log& log);

// verdicts[i]: the flag of transfers[i], empty for a transfer without one.
void verifyVuSignatures(const Bytes& in, const std::vector<vu::Transfer>& transfers,
                        std::vector<std::optional<bool>>& verdicts, const sig::RootKeys& keys, Log& log);

}  // namespace ddd
