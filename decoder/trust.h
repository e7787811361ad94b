// The root keys a signature check starts from, read from the keys folder
// (pks1/EC_PK.bin: the European first-generation key; pks2/: the European
// second-generation root and link certificates), and the certificate chains
// from those roots down to the key of a card or a vehicle unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder/certificates.h"

namespace ddd {

class Log;

namespace sig {

struct RootKeys {
    std::optional<PublicKey> gen1;
    std::vector<PublicKey> gen2;
    bool empty() const { return !gen1 && gen2.empty(); }
};

// Reads the keys under dir. Files that are not usable keys are reported as
// warnings and left out; a missing folder gives no keys and no log line.
RootKeys loadRootKeys(const std::string& dir, Log& log);

// A certificate as found in a download: its bytes, or none.
struct CertBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool present() const { return data && size > 0; }
};

// The signing key of a card or unit, or why there is none.
struct Signer {
    std::optional<PublicKey> key;
    std::string why;
};

// European key → member-state certificate → equipment certificate.
Signer gen1Signer(const RootKeys& roots, CertBytes memberState, CertBytes equipment);

// European root (→ link certificate) → member-state certificate → equipment
// certificate, whose holder authorisation must be one of equipmentTypes.
Signer gen2Signer(const RootKeys& roots, CertBytes link, CertBytes memberState, CertBytes equipment,
                  const std::vector<int>& equipmentTypes);

}  // namespace sig
}  // namespace ddd
