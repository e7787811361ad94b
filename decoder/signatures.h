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

// verdicts: the signed blocks of the output by key, each false until its
// signature verifies.
void verifyCardSignatures(const std::vector<CardEf>& efs, std::map<std::string, bool>& verdicts,
                          const sig::RootKeys& keys, Log& log);

// verdicts[i]: the flag of transfers[i], empty for a transfer without one.
void verifyVuSignatures(const Bytes& in, const std::vector<vu::Transfer>& transfers,
                        std::vector<std::optional<bool>>& verdicts, const sig::RootKeys& keys, Log& log);

}  // namespace ddd
