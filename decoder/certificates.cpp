/*
 * Turns raw certificate and signature bytes into keys and verdicts for both generations. In the
 * first, readGen1RootKey supplies a starting key, and unwrapGen1Certificate checks a certificate
 * and yields the key inside it, which can open a further certificate or check data in
 * verifyGen1Signature. In the second, parseCvCertificate only extracts the key and the signed
 * body; verifyCvCertificate must then check them under the issuer's key before verifyGen2Signature
 * relies on that key. A failed check returns false with the reason in why.
 */
#include "decoder/certificates.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ddd::sig {

namespace {

using crypto::Curve;
using crypto::Hash;

// The 106 recovered bytes plus the 58 that stand in clear after the signature: 106 + 58 = 164.
constexpr size_t kGen1ContentSize = 164;
constexpr size_t kGen1RecoveredSize = 106;  // Cr'
constexpr size_t kReferenceSize = 8;

// DigestInfo of SHA-1 in a PKCS #1 v1.5 block.
const uint8_t kSha1DigestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                   0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

struct CurveOid {
    Curve curve;
    Bytes oid;
};

// The identifiers are stored without their tag and length bytes, because they are compared with
// the bare value of the 06 object.
const std::vector<CurveOid>& curveOids() {
    static const std::vector<CurveOid> oids = {
        {Curve::NistP256, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}},
        {Curve::NistP384, {0x2B, 0x81, 0x04, 0x00, 0x22}},
        {Curve::NistP521, {0x2B, 0x81, 0x04, 0x00, 0x23}},
        {Curve::BrainpoolP256r1, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07}},
        {Curve::BrainpoolP384r1, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B}},
        {Curve::BrainpoolP512r1, {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D}},
    };
    return oids;
}

// ---- BER-TLV ----

struct Tlv {
    // All tag bytes read as one big-endian number, so 7F 21 is 0x7F21.
    uint32_t tag = 0;
    // The pointers lead into the parsed buffer, which must outlive the Tlv.
    const uint8_t* value = nullptr;
    size_t length = 0;
    const uint8_t* begin = nullptr;  // the tag's first byte
    const uint8_t* end = nullptr;    // one past the value
};

// Reads one TLV at p (within [p, limit)); nothing when it does not fit.
std::optional<Tlv> readTlv(const uint8_t* p, const uint8_t* limit) {
    Tlv t;
    t.begin = p;
    if (p >= limit) return std::nullopt;
    t.tag = *p++;
    // Five low bits all set announce more tag bytes, each with its high bit set except the last.
    // The 0xFFFFFF check refuses a fifth byte, which would shift the first one out of the 32 bits.
    if ((t.tag & 0x1F) == 0x1F) {
        do {
            if (p >= limit || t.tag > 0xFFFFFF) return std::nullopt;
            t.tag = (t.tag << 8) | *p;
        } while (*p++ & 0x80);
    }
    if (p >= limit) return std::nullopt;
    size_t len = *p++;
    // Below 0x80 the byte is the length itself. Otherwise its low seven bits count the length
    // bytes that follow: 82 01 0A means 266. The indefinite form 80 and counts above three are
    // refused.
    if (len & 0x80) {
        const size_t n = len & 0x7F;
        if (n == 0 || n > 3 || size_t(limit - p) < n) return std::nullopt;
        len = 0;
        for (size_t i = 0; i < n; ++i) len = (len << 8) | *p++;
    }
    // Compares with the room left instead of testing p + len, which could form a pointer beyond
    // the buffer.
    if (size_t(limit - p) < len) return std::nullopt;
    t.value = p;
    t.length = len;
    t.end = p + len;
    return t;
}

// The data objects inside a constructed value, in order.
bool children(const Tlv& parent, std::vector<Tlv>& out) {
    // An empty value succeeds with no objects. Leftover bytes that form no TLV make the whole
    // value fail, with the objects read so far still in out.
    const uint8_t* p = parent.value;
    while (p < parent.end) {
        auto t = readTlv(p, parent.end);
        if (!t) return false;
        out.push_back(*t);
        p = t->end;
    }
    return true;
}

// The first match wins when a tag is repeated. The result points into items, so that vector must
// not change while it is in use.
const Tlv* child(const std::vector<Tlv>& items, uint32_t tag) {
    for (const Tlv& t : items)
        if (t.tag == tag) return &t;
    return nullptr;
}

Bytes valueOf(const Tlv& t) { return Bytes(t.value, t.end); }

// Big-endian; bytes after the fourth are ignored, and an empty value gives 0.
uint32_t timeReal(const Tlv& t) {
    uint32_t v = 0;
    for (size_t i = 0; i < t.length && i < 4; ++i) v = (v << 8) | t.value[i];
    return v;
}

std::string tagName(uint32_t tag) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    // Prints one byte or two: 0x42 becomes "42", 0x5F4C becomes "5F4C".
    for (int shift = tag > 0xFF ? 8 : 0; shift >= 0; shift -= 8) {
        s += digits[(tag >> (shift + 4)) & 0xF];
        s += digits[(tag >> shift) & 0xF];
    }
    return s;
}

// Only b carries a length, so a must have at least b.size() readable bytes.
bool equalBytes(const uint8_t* a, const Bytes& b) { return std::memcmp(a, b.data(), b.size()) == 0; }

}  // namespace

std::string hexBytes(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 0xF];
    }
    return s;
}

// The coordinate size picks the hash. The default covers both 64 and 66 bytes, so BrainpoolP512r1
// and NistP521 share SHA-512.
Hash hashFor(Curve c) {
    switch (crypto::fieldBytes(c)) {
        case 32: return Hash::Sha256;
        case 48: return Hash::Sha384;
        default: return Hash::Sha512;
    }
}

// ---- first generation ----

bool readGen1RootKey(const Bytes& file, PublicKey& out, std::string& why) {
    if (file.size() != kReferenceSize + 128 + 8) {
        why = "the first-generation root key has " + std::to_string(file.size()) + " bytes, expected 144";
        return false;
    }
    out = PublicKey{};
    out.reference.assign(file.begin(), file.begin() + kReferenceSize);
    out.modulus.assign(file.begin() + kReferenceSize, file.begin() + kReferenceSize + 128);
    out.exponent.assign(file.begin() + kReferenceSize + 128, file.end());
    return true;
}

// Reads offsets 186 to 193, which stand in clear, so the issuer can be named before any key is at
// hand. An empty result means the input was too short.
Bytes gen1CertificateAuthority(const uint8_t* cert, size_t size) {
    if (size < kGen1CertificateSize) return {};
    return Bytes(cert + kGen1CertificateSize - kReferenceSize, cert + kGen1CertificateSize);
}

bool unwrapGen1Certificate(const uint8_t* cert, size_t size, const PublicKey& issuer, PublicKey& out,
                           std::string& why) {
    if (size != kGen1CertificateSize) {
        why = "the certificate has " + std::to_string(size) + " bytes, expected 194";
        return false;
    }
    if (issuer.ec || issuer.modulus.size() != kGen1SignatureSize) {
        why = "the issuer's key is not a first-generation key";
        return false;
    }
    const uint8_t* car = cert + kGen1CertificateSize - kReferenceSize;
    // Compared before the RSA step, so that a wrong issuer is reported as such and not as a
    // signature that fails to open.
    if (!equalBytes(car, issuer.reference)) {
        why = "it names the authority " + hexBytes(Bytes(car, car + kReferenceSize)) + ", not " +
              hexBytes(issuer.reference);
        return false;
    }
    auto opened = crypto::rsaPublic(issuer.modulus, issuer.exponent, cert, kGen1SignatureSize);
    // The opened block is as long as the modulus, 128 bytes: 6A, 106 bytes of content, 20 of hash,
    // BC.
    if (!opened || (*opened)[0] != 0x6A || opened->back() != 0xBC) {
        why = "its signature does not open under the authority's key";
        return false;
    }
    // Rejoins the signed content from block bytes 1 to 106 and certificate bytes 128 to 185. Its
    // SHA-1 must equal block bytes 107 to 126.
    Bytes content(opened->begin() + 1, opened->begin() + 1 + kGen1RecoveredSize);
    content.insert(content.end(), cert + kGen1SignatureSize, cert + kGen1SignatureSize + 58);
    const Bytes hash = crypto::digest(Hash::Sha1, content.data(), content.size());
    if (hash.empty() || !std::equal(hash.begin(), hash.end(), opened->begin() + 1 + kGen1RecoveredSize)) {
        why = "its content does not match its signature";
        return false;
    }
    // The reference at the certificate's end is not covered by the hash, while this copy at
    // content bytes 1 to 8 is, so both have to match the issuer.
    if (!equalBytes(content.data() + 1, issuer.reference)) {
        why = "its signed authority reference differs from the one it shows";
        return false;
    }
    // The fields before the holder reference take 1 + 8 + 7 + 4 = 20 bytes; the modulus then
    // starts at 28 and the exponent at 156. Writing out only here leaves it untouched on failure.
    out = PublicKey{};
    out.reference.assign(content.begin() + 20, content.begin() + 28);
    out.modulus.assign(content.begin() + 28, content.begin() + 156);
    out.exponent.assign(content.begin() + 156, content.begin() + kGen1ContentSize);
    return true;
}

bool verifyGen1Signature(const PublicKey& key, const uint8_t* data, size_t size, const uint8_t* sig,
                         size_t sigSize, std::string& why) {
    if (sigSize != kGen1SignatureSize) {
        why = "the signature has " + std::to_string(sigSize) + " bytes, expected 128";
        return false;
    }
    auto block = crypto::rsaPublic(key.modulus, key.exponent, sig, sigSize);
    // The hash starts at 128 - 20 = 108 and the DigestInfo at 108 - 15 = 93, so bytes 2 to 91 must
    // be FF and byte 92 must be 00. These indices rely on a 128-byte modulus, which sets the
    // block's length.
    const size_t hashAt = kGen1SignatureSize - 20, infoAt = hashAt - sizeof kSha1DigestInfo;
    bool ok = block && (*block)[0] == 0x00 && (*block)[1] == 0x01 && (*block)[infoAt - 1] == 0x00 &&
              std::all_of(block->begin() + 2, block->begin() + long(infoAt) - 1, [](uint8_t b) { return b == 0xFF; }) &&
              std::equal(std::begin(kSha1DigestInfo), std::end(kSha1DigestInfo), block->begin() + long(infoAt));
    if (ok) {
        const Bytes hash = crypto::digest(Hash::Sha1, data, size);
        ok = !hash.empty() && std::equal(hash.begin(), hash.end(), block->begin() + long(hashAt));
    }
    if (!ok) why = "signature mismatch";
    return ok;
}

// ---- second generation ----

bool parseCvCertificate(const uint8_t* p, size_t size, CvCertificate& out, std::string& why) {
    const uint8_t* limit = p + size;
    auto outer = readTlv(p, limit);
    if (!outer || outer->tag != 0x7F21) {
        why = "not a card-verifiable certificate";
        return false;
    }
    std::vector<Tlv> parts;
    if (!children(*outer, parts)) {
        why = "the certificate's structure is damaged";
        return false;
    }
    const Tlv* body = child(parts, 0x7F4E);
    const Tlv* signature = child(parts, 0x5F37);
    std::vector<Tlv> fields, keyParts;
    if (!body || !signature || !children(*body, fields)) {
        why = "the certificate lacks its body or signature";
        return false;
    }
    const Tlv* key = child(fields, 0x7F49);
    // Checking presence up front is what allows the child() results below to be dereferenced
    // without a test. 5F29 has to be present, but its value is not used.
    for (uint32_t tag : {0x5F29u, 0x42u, 0x5F4Cu, 0x7F49u, 0x5F20u, 0x5F25u, 0x5F24u})
        if (!child(fields, tag)) {
            why = "the certificate body lacks the data object ";
            why += tagName(tag);
            return false;
        }
    // A damaged key object leaves both pointers null and so ends in the same message as a missing
    // curve or point.
    const Tlv* oid = nullptr;
    const Tlv* point = nullptr;
    if (children(*key, keyParts)) {
        oid = child(keyParts, 0x06);
        point = child(keyParts, 0x86);
    }
    if (!oid || !point) {
        why = "the certificate's public key lacks its curve or point";
        return false;
    }
    // From here on a failure can leave out partly filled, so its contents count only when the
    // result is true.
    out = CvCertificate{};
    bool known = false;
    for (const CurveOid& c : curveOids())
        if (c.oid == valueOf(*oid)) {
            out.key.curve = c.curve;
            known = true;
        }
    if (!known) {
        why = "the certificate's curve ";
        why += hexBytes(valueOf(*oid));
        why += " is not supported";
        return false;
    }
    // Starts at the tag, not at the value, because the signature covers the body's tag and length
    // as well.
    out.body = Bytes(body->begin, body->end);
    out.car = valueOf(*child(fields, 0x42));
    out.cha = valueOf(*child(fields, 0x5F4C));
    out.chr = valueOf(*child(fields, 0x5F20));
    out.effective = timeReal(*child(fields, 0x5F25));
    out.expiry = timeReal(*child(fields, 0x5F24));
    out.signature = valueOf(*signature);
    out.key.ec = true;
    // Names the key by its holder, which is what verifyCvCertificate compares with the car of a
    // certificate this key issued.
    out.key.reference = out.chr;
    out.key.point = valueOf(*point);
    if (out.car.size() != kReferenceSize || out.chr.size() != kReferenceSize || out.cha.size() != 7) {
        why = "the certificate's references have the wrong size";
        return false;
    }
    const size_t field = crypto::fieldBytes(out.key.curve);
    // One format byte plus two coordinates: 65 bytes on a 256-bit curve, 133 on NistP521. Only the
    // form is tested here; ecdsaVerify rejects a point that is off the curve.
    if (out.key.point.size() != 2 * field + 1 || out.key.point[0] != 0x04) {
        why = "the certificate's public point is not an uncompressed point of its curve";
        return false;
    }
    return true;
}

bool verifyCvCertificate(const CvCertificate& cert, const PublicKey& issuer, std::string& why) {
    if (!issuer.ec) {
        why = "the issuer's key is not a second-generation key";
        return false;
    }
    if (cert.car != issuer.reference) {
        why = "it names the authority " + hexBytes(cert.car) + ", not " + hexBytes(issuer.reference);
        return false;
    }
    // The hash follows the issuer's curve, not that of the certified key, since the two may
    // differ.
    const Bytes hash = crypto::digest(hashFor(issuer.curve), cert.body.data(), cert.body.size());
    if (!crypto::ecdsaVerify(issuer.curve, issuer.point, hash, cert.signature.data(), cert.signature.size())) {
        why = "its signature does not verify under the authority's key";
        return false;
    }
    return true;
}

bool verifyGen2Signature(const PublicKey& key, const uint8_t* data, size_t size, const uint8_t* sig,
                         size_t sigSize, std::string& why) {
    if (!key.ec) {
        why = "the signer's key is not a second-generation key";
        return false;
    }
    // r and s each take one coordinate's size, so a 256-bit curve needs 64 bytes and NistP521
    // needs 132.
    if (sigSize != 2 * crypto::fieldBytes(key.curve)) {
        why = "the signature has " + std::to_string(sigSize) + " bytes, the key's curve needs " +
              std::to_string(2 * crypto::fieldBytes(key.curve));
        return false;
    }
    const Bytes hash = crypto::digest(hashFor(key.curve), data, size);
    if (!crypto::ecdsaVerify(key.curve, key.point, hash, sig, sigSize)) {
        why = "signature mismatch";
        return false;
    }
    return true;
}

}  // namespace ddd::sig
