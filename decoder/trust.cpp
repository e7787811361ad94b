/*
 * Loads the root keys and walks certificate chains down from them, giving either a signing key or
 * the reason there is none. loadRootKeys parses the files but leaves second-generation signatures
 * unchecked in a Gen2Roots; the first call that needs its keys runs State::check once, and copies
 * share the result. gen1Signer and gen2Signer then check the member-state certificate before the
 * equipment certificate, because the first yields the key for the second. A failure in either one
 * ends the chain with its text in Signer::why and no key.
 */
#include "decoder/trust.h"

#include <algorithm>
#include <mutex>

#include "decoder/decode.h"
#include "decoder/key_files.h"

namespace ddd::sig {

namespace {

// The first match wins. The pointer goes into the vector, so it must not be used after that vector
// grows.
const PublicKey* findKey(const std::vector<PublicKey>& keys, const Bytes& reference) {
    for (const PublicKey& k : keys)
        if (k.reference == reference) return &k;
    return nullptr;
}

// An empty list matches no certificate, so gen2Signer would then give no key.
bool hasType(const CvCertificate& c, const std::vector<int>& types) {
    return std::find(types.begin(), types.end(), c.equipmentType()) != types.end();
}

}  // namespace

// Copies of a Gen2Roots hold one State through a shared_ptr. check() turns candidates into keys
// and refused; after that run a shared State no longer changes, so both lists can be read without
// a lock.
struct Gen2Roots::State {
    std::once_flag checked;
    std::vector<Candidate> candidates;
    std::vector<PublicKey> keys;
    std::vector<std::pair<Bytes, std::string>> refused;  // holder reference, why
    bool any = false;  // set once, before any check: what mayHoldKeys() reads

    // Self-signed roots first, then link certificates that a root already
    // taken vouches for.
    void check() {
        // These point into candidates, which must not be resized before the last loop has read the
        // names.
        std::vector<Candidate*> pending;
        for (Candidate& c : candidates) pending.push_back(&c);
        bool progress = true;
        // Passes repeat because a link certificate may sort before its issuer. With link L (car R,
        // chr N) ahead of root R, the first pass skips L and takes R, and the second verifies L
        // under R and adds N. Another pass runs only after one that verified and removed an entry,
        // so the loop ends.
        while (progress && !pending.empty()) {
            progress = false;
            for (auto it = pending.begin(); it != pending.end();) {
                const CvCertificate& c = (*it)->cert;
                const PublicKey* issuer = c.car == c.chr ? &c.key : findKey(keys, c.car);
                std::string why;
                if (issuer && verifyCvCertificate(c, *issuer, why)) {
                    // A further certificate for a holder already listed is verified but adds no
                    // second key.
                    if (!findKey(keys, c.chr)) keys.push_back(c.key);
                    it = pending.erase(it);
                    progress = true;
                } else if (issuer) {
                    refused.emplace_back(c.chr, "root certificate " + (*it)->name + " not used: " + why);
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const Candidate* c : pending)
            refused.emplace_back(c->cert.chr, "root certificate " + c->name + " not used: no root key " +
                                                  hexBytes(c->cert.car) + " vouches for it");
        candidates.clear();
    }
};

Gen2Roots::Gen2Roots(std::vector<Candidate> candidates) : state_(std::make_shared<State>()) {
    // Must come before the move, which takes the list away.
    state_->any = !candidates.empty();
    state_->candidates = std::move(candidates);
}

const std::vector<PublicKey>& Gen2Roots::keys() const {
    static const std::vector<PublicKey> none;
    if (!state_) return none;
    // Threads that arrive during the first run wait here until the lists are complete.
    std::call_once(state_->checked, [this] { state_->check(); });
    return state_->keys;
}

void Gen2Roots::push_back(PublicKey key) {
    // Copies share what they read: the one that adds a key gets its own.
    auto own = std::make_shared<State>();
    // keys() runs checks still due, and those fill refused, so this has to precede the copy of
    // refused.
    own->keys = keys();
    if (state_) own->refused = state_->refused;
    // Uses up the flag, so keys() on the new state returns the list as built here.
    std::call_once(own->checked, [] {});
    own->keys.push_back(std::move(key));
    own->any = true;
    state_ = std::move(own);
}

bool Gen2Roots::mayHoldKeys() const {
    return state_ && state_->any;
}

std::string Gen2Roots::refusal(const Bytes& holder) const {
    // Called for its effect: refused is empty until the checks have run.
    keys();
    if (!state_) return {};
    for (const auto& [chr, why] : state_->refused)
        if (chr == holder) return why;
    return {};
}

namespace {

// Second-generation certificates of the keys folder: the European root and
// link certificates, their signatures checked on first use.
Gen2Roots gen2Roots(const std::vector<std::pair<std::string, Bytes>>& files, Log& log, size_t& count) {
    std::vector<Gen2Roots::Candidate> candidates;
    for (const auto& [name, bytes] : files) {
        CvCertificate c;
        std::string why;
        if (!parseCvCertificate(bytes.data(), bytes.size(), c, why)) {
            log.warn("root certificate " + name + " not used: " + why);
        } else if (c.equipmentType() != kErca) {
            log.warn("root certificate " + name + " not used: it is not a European root or link certificate");
        } else {
            candidates.push_back({name, std::move(c)});
        }
    }
    count = candidates.size();
    // Without a state mayHoldKeys() is false, which lets RootKeys::empty() hold.
    if (candidates.empty()) return {};
    return Gen2Roots(std::move(candidates));
}

}  // namespace

RootKeys loadRootKeys(const std::string& dir, Log& log) {
    RootKeys keys;
    const std::string gen1 = keyfiles::join(keyfiles::join(dir, "pks1"), "EC_PK.bin");
    Bytes bytes;
    if (keyfiles::isFile(gen1) && keyfiles::readWhole(gen1, bytes)) {
        PublicKey k;
        std::string why;
        if (readGen1RootKey(bytes, k, why))
            keys.gen1 = std::move(k);
        else
            log.warn("pks1/EC_PK.bin not used: " + why);
    }
    std::vector<std::pair<std::string, Bytes>> files;
    const std::string gen2 = keyfiles::join(dir, "pks2");
    if (keyfiles::isFolder(gen2)) {
        for (std::string& name : keyfiles::fileNames(gen2)) {
            Bytes b;
            if (keyfiles::readWhole(keyfiles::join(gen2, name), b)) files.emplace_back(std::move(name), std::move(b));
        }
        // Name order makes the log lines, and which of two certificates for one holder is taken,
        // independent of the folder listing.
        std::sort(files.begin(), files.end());
    }
    size_t gen2Count = 0;
    keys.gen2 = gen2Roots(files, log, gen2Count);
    if (!keys.empty())
        log.info("root keys: " + std::string(keys.gen1 ? "first generation loaded" : "no first-generation key") +
                 ", " + std::to_string(gen2Count) + " second-generation root key(s)");
    return keys;
}

Signer gen1Signer(const RootKeys& roots, CertBytes memberState, CertBytes equipment) {
    Signer s;
    if (!roots.gen1) {
        s.why = "no first-generation root key is installed";
        return s;
    }
    if (!memberState.present() || !equipment.present()) {
        // When both are missing, the member-state certificate is the one named.
        s.why = std::string("the download holds no ") + (memberState.present() ? "equipment" : "member-state") +
                " certificate";
        return s;
    }
    PublicKey ms, eqt;
    std::string why;
    if (!unwrapGen1Certificate(memberState.data, memberState.size, *roots.gen1, ms, why)) {
        s.why = "the member-state certificate does not verify under the root key: " + why;
        return s;
    }
    if (!unwrapGen1Certificate(equipment.data, equipment.size, ms, eqt, why)) {
        s.why = "the equipment certificate does not verify under the member-state key: " + why;
        return s;
    }
    s.key = std::move(eqt);
    return s;
}

Signer gen2Signer(const RootKeys& roots, CertBytes link, CertBytes memberState, CertBytes equipment,
                  const std::vector<int>& equipmentTypes) {
    Signer s;
    if (!roots.gen2.mayHoldKeys()) {
        s.why = "no second-generation root certificate is installed";
        return s;
    }
    if (!memberState.present() || !equipment.present()) {
        s.why = std::string("the download holds no ") + (memberState.present() ? "equipment" : "member-state") +
                " certificate";
        return s;
    }
    // A copy, so a key gained from the download's link certificate counts for this call only.
    std::vector<PublicKey> trusted = roots.gen2.keys();
    CvCertificate linkCert, ms, eqt;
    std::string why;
    // A link that is unreadable or unverified is not an error in itself: the chain may not need
    // it, and if it does, the root lookup below fails.
    if (link.present() && parseCvCertificate(link.data, link.size, linkCert, why) &&
        linkCert.equipmentType() == kErca && !findKey(trusted, linkCert.chr)) {
        // A link certificate only matters when it leads to a root we do not hold.
        const PublicKey* issuer = findKey(trusted, linkCert.car);
        if (issuer && verifyCvCertificate(linkCert, *issuer, why)) trusted.push_back(linkCert.key);
    }
    if (!parseCvCertificate(memberState.data, memberState.size, ms, why)) {
        s.why = "the member-state certificate cannot be read: " + why;
        return s;
    }
    if (ms.equipmentType() != kMsca) {
        s.why = "the member-state certificate is not a member-state authority's";
        return s;
    }
    // Looked up only after the list has stopped growing, since the pointer goes into it.
    const PublicKey* root = findKey(trusted, ms.car);
    if (!root) {
        // A refused certificate for this holder explains more than a missing one, so its reason
        // comes first.
        s.why = roots.gen2.refusal(ms.car);
        if (s.why.empty()) s.why = "no installed root key " + hexBytes(ms.car) + " for the member-state certificate";
        return s;
    }
    if (!verifyCvCertificate(ms, *root, why)) {
        s.why = "the member-state certificate does not verify under the root key: " + why;
        return s;
    }
    if (!parseCvCertificate(equipment.data, equipment.size, eqt, why)) {
        s.why = "the equipment certificate cannot be read: " + why;
        return s;
    }
    if (!hasType(eqt, equipmentTypes)) {
        s.why = "the equipment certificate is not a signing certificate of this kind of equipment (type " +
                std::to_string(eqt.equipmentType()) + ")";
        return s;
    }
    if (!verifyCvCertificate(eqt, ms.key, why)) {
        s.why = "the equipment certificate does not verify under the member-state key: " + why;
        return s;
    }
    s.key = std::move(eqt.key);
    return s;
}

}  // namespace ddd::sig
