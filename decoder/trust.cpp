#include "decoder/trust.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "decoder/decode.h"

namespace ddd::sig {

namespace {

namespace fs = std::filesystem;

bool readFile(const fs::path& p, Bytes& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return !f.bad();
}

const PublicKey* findKey(const std::vector<PublicKey>& keys, const Bytes& reference) {
    for (const PublicKey& k : keys)
        if (k.reference == reference) return &k;
    return nullptr;
}

bool hasType(const CvCertificate& c, const std::vector<int>& types) {
    return std::find(types.begin(), types.end(), c.equipmentType()) != types.end();
}

// Second-generation certificates of the keys folder: self-signed roots first,
// then link certificates that a root already taken vouches for.
void addGen2Roots(const std::vector<std::pair<std::string, Bytes>>& files, RootKeys& keys, Log& log) {
    std::vector<std::pair<std::string, CvCertificate>> pending;
    for (const auto& [name, bytes] : files) {
        CvCertificate c;
        std::string why;
        if (!parseCvCertificate(bytes.data(), bytes.size(), c, why)) {
            log.warn("root certificate " + name + " not used: " + why);
        } else if (c.equipmentType() != kErca) {
            log.warn("root certificate " + name + " not used: it is not a European root or link certificate");
        } else {
            pending.emplace_back(name, std::move(c));
        }
    }
    bool progress = true;
    while (progress && !pending.empty()) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const CvCertificate& c = it->second;
            const PublicKey* issuer = c.car == c.chr ? &c.key : findKey(keys.gen2, c.car);
            std::string why;
            if (issuer && verifyCvCertificate(c, *issuer, why)) {
                if (!findKey(keys.gen2, c.chr)) keys.gen2.push_back(c.key);
                it = pending.erase(it);
                progress = true;
            } else if (issuer) {
                log.warn("root certificate " + it->first + " not used: " + why);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& [name, c] : pending)
        log.warn("root certificate " + name + " not used: no root key " + hexBytes(c.car) + " vouches for it");
}

}  // namespace

RootKeys loadRootKeys(const std::string& dir, Log& log) {
    RootKeys keys;
    std::error_code ec;
    const fs::path root(dir);
    const fs::path gen1 = root / "pks1" / "EC_PK.bin";
    Bytes bytes;
    if (fs::is_regular_file(gen1, ec) && readFile(gen1, bytes)) {
        PublicKey k;
        std::string why;
        if (readGen1RootKey(bytes, k, why))
            keys.gen1 = std::move(k);
        else
            log.warn("pks1/EC_PK.bin not used: " + why);
    }
    std::vector<std::pair<std::string, Bytes>> files;
    if (fs::is_directory(root / "pks2", ec)) {
        for (const auto& entry : fs::directory_iterator(root / "pks2", ec)) {
            if (!entry.is_regular_file(ec)) continue;
            Bytes b;
            if (readFile(entry.path(), b)) {
                // UTF-8 on every platform: on Windows string() throws for a name outside the code page.
                const std::u8string name = entry.path().filename().u8string();
                files.emplace_back(std::string(name.begin(), name.end()), std::move(b));
            }
        }
        std::sort(files.begin(), files.end());
    }
    addGen2Roots(files, keys, log);
    if (!keys.empty())
        log.info("root keys: " + std::string(keys.gen1 ? "first generation loaded" : "no first-generation key") +
                 ", " + std::to_string(keys.gen2.size()) + " second-generation root key(s)");
    return keys;
}

Signer gen1Signer(const RootKeys& roots, CertBytes memberState, CertBytes equipment) {
    Signer s;
    if (!roots.gen1) {
        s.why = "no first-generation root key is installed";
        return s;
    }
    if (!memberState.present() || !equipment.present()) {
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
    if (roots.gen2.empty()) {
        s.why = "no second-generation root certificate is installed";
        return s;
    }
    if (!memberState.present() || !equipment.present()) {
        s.why = std::string("the download holds no ") + (memberState.present() ? "equipment" : "member-state") +
                " certificate";
        return s;
    }
    std::vector<PublicKey> trusted = roots.gen2;
    CvCertificate linkCert, ms, eqt;
    std::string why;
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
    const PublicKey* root = findKey(trusted, ms.car);
    if (!root) {
        s.why = "no installed root key " + hexBytes(ms.car) + " for the member-state certificate";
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
