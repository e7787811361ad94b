// A test certification hierarchy: keys made by OpenSSL for each run, the
// certificates and signatures a card or unit would carry, and the helpers
// that sign a synthetic download with them. Nothing here is a real key.
#pragma once

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoder/certificates.h"
#include "decoder/crypto.h"
#include "decoder/decode.h"
#include "decoder/trust.h"
#include "decoder/vu_download.h"

namespace pki {

using Bytes = std::vector<uint8_t>;
using ddd::crypto::Curve;

// Makes the fixed 8-byte key reference: shorter names are filled with 0x01 and longer ones cut, so
// "MS1A" becomes its four letters and four 0x01 bytes. Names that agree in their first eight
// characters get the same reference.
inline Bytes ref(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.resize(8, 0x01);
    return b;
}

// Big-endian, left-padded with zeros to exactly `size` bytes, so the concatenations below keep
// fixed offsets. A number too large for `size` fails the test and leaves the buffer zeroed.
inline Bytes bnBytes(const BIGNUM* bn, size_t size) {
    Bytes out(size);
    EXPECT_GT(BN_bn2binpad(bn, out.data(), int(size)), 0);
    return out;
}

// ---- first generation: RSA 1024 ----

struct RsaKey {
    // Big-endian at fixed widths: n and d 128 bytes, e 8. The private exponent d stays out of
    // publicKey().
    Bytes reference, n, e, d;
    ddd::sig::PublicKey publicKey() const {
        ddd::sig::PublicKey k;
        k.reference = reference;
        k.modulus = n;
        k.exponent = e;
        return k;
    }
};

inline RsaKey makeRsa(const std::string& name) {
    RsaKey k;
    k.reference = ref(name);
    EVP_PKEY* p = EVP_RSA_gen(1024);
    EXPECT_NE(p, nullptr);
    // Starting from null makes OpenSSL allocate each number, which is why they are freed
    // separately from the key.
    BIGNUM *n = nullptr, *e = nullptr, *d = nullptr;
    EVP_PKEY_get_bn_param(p, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(p, OSSL_PKEY_PARAM_RSA_E, &e);
    EVP_PKEY_get_bn_param(p, OSSL_PKEY_PARAM_RSA_D, &d);
    k.n = bnBytes(n, 128);
    // The exponent is stored in 8 bytes whatever its value: 65537 becomes 00 00 00 00 00 01 00 01.
    k.e = bnBytes(e, 8);
    k.d = bnBytes(d, 128);
    BN_free(n);
    BN_free(e);
    BN_clear_free(d);
    EVP_PKEY_free(p);
    return k;
}

// m^d mod n.
inline Bytes rsaPrivate(const RsaKey& k, const Bytes& m) {
    // Raw exponentiation without padding, so the caller lays out the whole 128-byte block. As a
    // number it must be below n; a leading 0x6A or 0x00 ensures that, because a 1024-bit modulus
    // has its top bit set.
    BIGNUM* x = BN_bin2bn(m.data(), int(m.size()), nullptr);
    BIGNUM* n = BN_bin2bn(k.n.data(), int(k.n.size()), nullptr);
    BIGNUM* d = BN_bin2bn(k.d.data(), int(k.d.size()), nullptr);
    BIGNUM* r = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    BN_mod_exp(r, x, d, n, ctx);
    Bytes out = bnBytes(r, 128);
    BN_CTX_free(ctx);
    BN_free(x);
    BN_free(n);
    BN_clear_free(d);
    BN_free(r);
    return out;
}

// The European key file: identifier, modulus, exponent.
inline Bytes gen1RootFile(const RsaKey& k) {
    // 8 + 128 + 8 = 144 bytes.
    Bytes f = k.reference;
    f.insert(f.end(), k.n.begin(), k.n.end());
    f.insert(f.end(), k.e.begin(), k.e.end());
    return f;
}

// Signature with partial message recovery: the 164-byte content is split, its first 106 bytes
// travelling inside the RSA block and the other 58 in clear. The certificate is 128 + 58 + 8 = 194
// bytes, ending with the issuer's reference so a reader can pick the key before opening the block.
inline Bytes gen1Certificate(const RsaKey& subject, const RsaKey& issuer) {
    Bytes c{0x01};
    c.insert(c.end(), issuer.reference.begin(), issuer.reference.end());
    c.insert(c.end(), {0xFF, 0x54, 0x44, 0x56, 0x43, 0x00, 0x01});  // holder authorisation
    c.insert(c.end(), {0xFF, 0xFF, 0xFF, 0xFF});                    // no end of validity
    c.insert(c.end(), subject.reference.begin(), subject.reference.end());
    c.insert(c.end(), subject.n.begin(), subject.n.end());
    c.insert(c.end(), subject.e.begin(), subject.e.end());
    // Hashed over all of the content, which ties the clear part to the signed block.
    const Bytes hash = ddd::crypto::digest(ddd::crypto::Hash::Sha1, c.data(), c.size());
    Bytes sr{0x6A};
    // 106 is what fits: 1 header + 106 + 20 hash + 1 trailer = 128. The split falls inside the
    // subject's modulus, 78 bytes before it and 50 after.
    sr.insert(sr.end(), c.begin(), c.begin() + 106);
    sr.insert(sr.end(), hash.begin(), hash.end());
    sr.push_back(0xBC);
    Bytes cert = rsaPrivate(issuer, sr);
    cert.insert(cert.end(), c.begin() + 106, c.end());
    cert.insert(cert.end(), issuer.reference.begin(), issuer.reference.end());
    return cert;
}

// PKCS#1 v1.5 signature with SHA-1; `info` is the DigestInfo prefix that goes before the 20 hash
// bytes.
inline Bytes gen1Sign(const RsaKey& k, const uint8_t* data, size_t size) {
    static const uint8_t info[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                   0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    const Bytes hash = ddd::crypto::digest(ddd::crypto::Hash::Sha1, data, size);
    Bytes m{0x00, 0x01};
    // The size includes the leading 00 01: 128 - 20 - 15 - 1 = 92, so 90 bytes of FF. The zero
    // separator, prefix and hash then fill the block to 128.
    m.resize(128 - 20 - sizeof info - 1, 0xFF);
    m.push_back(0x00);
    m.insert(m.end(), std::begin(info), std::end(info));
    m.insert(m.end(), hash.begin(), hash.end());
    return rsaPrivate(k, m);
}

// ---- second generation: ECDSA ----

inline const char* groupName(Curve c) {
    // Keep in step with curveOid: makeEc generates the key by this name, while cvCertificate
    // declares the curve by its identifier.
    switch (c) {
        case Curve::NistP256: return "prime256v1";
        case Curve::NistP384: return "secp384r1";
        case Curve::NistP521: return "secp521r1";
        case Curve::BrainpoolP256r1: return "brainpoolP256r1";
        case Curve::BrainpoolP384r1: return "brainpoolP384r1";
        case Curve::BrainpoolP512r1: return "brainpoolP512r1";
    }
    return "";
}

// Contents of the object identifier only; cvCertificate adds tag 0x06 and the length.
inline Bytes curveOid(Curve c) {
    switch (c) {
        case Curve::NistP256: return {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
        case Curve::NistP384: return {0x2B, 0x81, 0x04, 0x00, 0x22};
        case Curve::NistP521: return {0x2B, 0x81, 0x04, 0x00, 0x23};
        case Curve::BrainpoolP256r1: return {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07};
        case Curve::BrainpoolP384r1: return {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B};
        case Curve::BrainpoolP512r1: return {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D};
    }
    return {};
}

struct EcKey {
    Curve curve = Curve::BrainpoolP256r1;
    Bytes reference, point;
    // Copies of an EcKey share this one OpenSSL key, which is freed with the last copy.
    std::shared_ptr<EVP_PKEY> pkey;
    ddd::sig::PublicKey publicKey() const {
        ddd::sig::PublicKey k;
        k.ec = true;
        k.reference = reference;
        k.curve = curve;
        k.point = point;
        return k;
    }
};

inline EcKey makeEc(Curve c, const std::string& name) {
    EcKey k;
    k.curve = c;
    k.reference = ref(name);
    k.pkey.reset(EVP_EC_gen(groupName(c)), EVP_PKEY_free);
    EXPECT_TRUE(k.pkey);
    size_t n = 0;
    // The first call only asks for the length, the second fills the buffer. An uncompressed point
    // on a 256-bit curve takes 1 + 32 + 32 = 65 bytes.
    EVP_PKEY_get_octet_string_param(k.pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &n);
    k.point.resize(n);
    EVP_PKEY_get_octet_string_param(k.pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, k.point.data(), n, &n);
    return k;
}

// Plain r || s over the given hash (any length), signed by OpenSSL.
inline Bytes ecSignHash(const EcKey& k, const Bytes& hash) {
    // No digest is set on the context, so the bytes passed in are signed as the hash itself.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, k.pkey.get(), nullptr);
    EVP_PKEY_sign_init(ctx);
    size_t len = 0;
    // Gives an upper bound for the DER size; the second call sets `len` to the real one, which the
    // parser below must use.
    EVP_PKEY_sign(ctx, nullptr, &len, hash.data(), hash.size());
    Bytes der(len);
    EXPECT_EQ(EVP_PKEY_sign(ctx, der.data(), &len, hash.data(), hash.size()), 1);
    EVP_PKEY_CTX_free(ctx);
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, long(len));
    // Borrowed from `sig`: copy them before ECDSA_SIG_free and do not free them separately.
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    // DER integers vary in length, so r and s are each padded to the field size; on a 256-bit
    // curve that makes 64 bytes in all.
    const size_t half = ddd::crypto::fieldBytes(k.curve);
    Bytes out = bnBytes(r, half);
    const Bytes sb = bnBytes(s, half);
    out.insert(out.end(), sb.begin(), sb.end());
    ECDSA_SIG_free(sig);
    return out;
}

// Plain r || s over the hash that goes with the key's curve.
inline Bytes ecSign(const EcKey& k, const uint8_t* data, size_t size) {
    return ecSignHash(k, ddd::crypto::digest(ddd::sig::hashFor(k.curve), data, size));
}
inline Bytes ecSign(const EcKey& k, const Bytes& b) { return ecSign(k, b.data(), b.size()); }

// Tags above 0xFF take two bytes. Lengths use the shortest form: 100 is 64, 200 is 81 C8, 300 is
// 82 01 2C. Values must stay below 65536 bytes.
inline Bytes tlv(uint32_t tag, const Bytes& value) {
    Bytes out;
    if (tag > 0xFF) out.push_back(uint8_t(tag >> 8));
    out.push_back(uint8_t(tag));
    const size_t n = value.size();
    if (n < 0x80) {
        out.push_back(uint8_t(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, uint8_t(n)});
    } else {
        out.insert(out.end(), {0x82, uint8_t(n >> 8), uint8_t(n)});
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The signature covers the body with its own 7F4E tag and length, and its hash follows the
// issuer's curve, not the subject's. With 256-bit Brainpool keys the body is 134 bytes and the
// signature object 67, giving 205 with the outer header.
inline Bytes cvCertificate(const EcKey& subject, int equipmentType, const EcKey& issuer) {
    const Bytes body = tlv(0x7F4E, cat({tlv(0x5F29, {0x00}), tlv(0x42, issuer.reference),
                                        tlv(0x5F4C, {0xFF, 0x53, 0x4D, 0x52, 0x44, 0x54, uint8_t(equipmentType)}),
                                        tlv(0x7F49, cat({tlv(0x06, curveOid(subject.curve)), tlv(0x86, subject.point)})),
                                        tlv(0x5F20, subject.reference), tlv(0x5F25, {0x5C, 0xA1, 0x54, 0x80}),
                                        tlv(0x5F24, {0x69, 0xF3, 0xED, 0x00})}));
    return tlv(0x7F21, cat({body, tlv(0x5F37, ecSign(issuer, body))}));
}

// ---- a whole hierarchy, and the root keys a decoder is given ----

struct Hierarchy {
    // In both generations the root signs ms and ms signs eqt. Keys are new for each object but
    // references depend only on names, so two hierarchies with the same tag share references and
    // not keys. Only three characters of the tag fit after "ROOT1".
    RsaKey root1, ms1, eqt1;
    EcKey root2, ms2, eqt2;
    Bytes ms1Cert, eqt1Cert, ms2Cert, eqt2Cert;

    // equipmentType: the signing certificate's type (17 card, 19 unit).
    explicit Hierarchy(int equipmentType, const std::string& tag = "A")
        : root1(makeRsa("ROOT1" + tag)), ms1(makeRsa("MS1" + tag)), eqt1(makeRsa("EQT1" + tag)),
          root2(makeEc(Curve::BrainpoolP256r1, "ROOT2" + tag)), ms2(makeEc(Curve::BrainpoolP256r1, "MS2" + tag)),
          eqt2(makeEc(Curve::BrainpoolP256r1, "EQT2" + tag)) {
        // Built in the body, once all keys exist. equipmentType reaches only eqt2Cert;
        // first-generation certificates carry a fixed authorisation.
        ms1Cert = gen1Certificate(ms1, root1);
        eqt1Cert = gen1Certificate(eqt1, ms1);
        ms2Cert = cvCertificate(ms2, ddd::sig::kMsca, root2);
        eqt2Cert = cvCertificate(eqt2, equipmentType, ms2);
    }
    // Hands out only the two root public keys; the ms and eqt keys have to come from the
    // certificates.
    ddd::sig::RootKeys roots() const {
        ddd::sig::RootKeys k;
        k.gen1 = root1.publicKey();
        k.gen2.push_back(root2.publicKey());
        return k;
    }
};

}  // namespace pki
