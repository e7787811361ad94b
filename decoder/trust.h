// The root keys a signature check starts from, read from the keys folder
// (pks1/EC_PK.bin: the European first-generation key; pks2/: the European
// second-generation root and link certificates), and the certificate chains
// from those roots down to the key of a card or a vehicle unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder/certificates.h"

namespace ddd {

class Log;

namespace sig {

// The second-generation root keys. Read from the keys folder they are
// certificates whose signatures are checked on first use (self-signed roots
// first, then link certificates that a root already taken vouches for): a
// first-generation download never pays for an elliptic-curve check. Reads
// like a list of keys; every read but mayHoldKeys() takes the checks first.
class Gen2Roots {
public:
    struct Candidate {
        std::string name;
        CvCertificate cert;
    };

    Gen2Roots() = default;
    // Certificates of the keys folder, in file-name order, still to check.
    explicit Gen2Roots(std::vector<Candidate> candidates);

    const std::vector<PublicKey>& keys() const;
    size_t size() const { return keys().size(); }
    bool empty() const { return keys().empty(); }
    const PublicKey& operator[](size_t i) const { return keys()[i]; }
    std::vector<PublicKey>::const_iterator begin() const { return keys().begin(); }
    std::vector<PublicKey>::const_iterator end() const { return keys().end(); }
    void push_back(PublicKey key);

    // True when there are keys or certificates still to check.
    bool mayHoldKeys() const;
    // Why the certificate of the holder reference was not taken ("root
    // certificate NAME not used: ..."), or nothing when none was refused.
    std::string refusal(const Bytes& holder) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

struct RootKeys {
    std::optional<PublicKey> gen1;
    Gen2Roots gen2;
    // Without keys nothing is checked; answered without checking any certificate.
    bool empty() const { return !gen1 && !gen2.mayHoldKeys(); }
};

// Reads the keys under dir. Files that are not usable keys are reported as
// warnings and left out; a missing folder gives no keys and no log line. A
// second-generation root whose signature fails on first use is left out then,
// and named in the reason of the chain that needed it.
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
