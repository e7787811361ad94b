// Our own hashes and ECDSA verification against OpenSSL's, and the edge cases
// a verifier must refuse: a changed signature, hash or key, a point off the
// curve or outside the field, r or s out of range, lengths that do not fit.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <string>

#include "decoder/crypto.h"
#include "decoder/sha.h"
#include "test_pki.h"

namespace {

using ddd::crypto::Curve;
using ddd::crypto::Hash;
using pki::Bytes;

const Curve kCurves[] = {Curve::NistP256, Curve::NistP384, Curve::NistP521,
                         Curve::BrainpoolP256r1, Curve::BrainpoolP384r1, Curve::BrainpoolP512r1};

Bytes opensslDigest(const EVP_MD* md, const Bytes& data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr), 1);
    out.resize(n);
    return out;
}

std::string hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 0xF];
    }
    return s;
}

TEST(Digest, KnownAnswers) {
    const std::string abc = "abc", two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    struct Case {
        Hash hash;
        std::string message, expected;
    } cases[] = {
        {Hash::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Hash::Sha1, abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Hash::Sha1, two, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {Hash::Sha256, abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Hash::Sha256, two, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Hash::Sha384, abc,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {Hash::Sha512, abc,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Bytes m(c.message.begin(), c.message.end());
        EXPECT_EQ(hex(ddd::crypto::digest(c.hash, m.data(), m.size())), c.expected);
    }
}

// Every length around the block and padding boundaries, and a few long ones.
TEST(Digest, AgreesWithOpenSslAtEveryLength) {
    const std::pair<Hash, const EVP_MD*> hashes[] = {
        {Hash::Sha1, EVP_sha1()}, {Hash::Sha256, EVP_sha256()}, {Hash::Sha384, EVP_sha384()}, {Hash::Sha512, EVP_sha512()}};
    Bytes data;
    uint32_t x = 12345;
    for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 111, 112, 113, 119, 120, 127, 128, 129, 255, 1000, 26145, 100891}) {
        data.resize(size);
        for (uint8_t& b : data) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
        for (const auto& [ours, md] : hashes) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + EVP_MD_get0_name(md));
            EXPECT_EQ(ddd::crypto::digest(ours, data.data(), data.size()), opensslDigest(md, data));
        }
        // SHA-1 without the processor's instructions too, where digest() uses them.
        EXPECT_EQ(ddd::crypto::sha1Portable(data.data(), data.size()), opensslDigest(EVP_sha1(), data)) << size;
    }
}

bool verify(const pki::EcKey& k, const Bytes& point, const Bytes& hash, const Bytes& rs) {
    return ddd::crypto::ecdsaVerify(k.curve, point, hash, rs.data(), rs.size());
}

// The curve's order n as fieldBytes wide bytes.
Bytes order(Curve c) {
    EC_GROUP* g = EC_GROUP_new_by_curve_name(OBJ_txt2nid(pki::groupName(c)));
    const Bytes n = pki::bnBytes(EC_GROUP_get0_order(g), ddd::crypto::fieldBytes(c));
    EC_GROUP_free(g);
    return n;
}

// A key with the given private scalar d (1: the key is the generator itself;
// n - 1: its negative), so that the double multiplication meets a point
// twice or its own negative.
pki::EcKey keyWithScalar(Curve c, bool negative) {
    EC_GROUP* g = EC_GROUP_new_by_curve_name(OBJ_txt2nid(pki::groupName(c)));
    BIGNUM* d = BN_dup(EC_GROUP_get0_order(g));
    if (negative)
        BN_sub_word(d, 1);
    else
        BN_one(d);
    EC_POINT* q = EC_POINT_new(g);
    EC_POINT_mul(g, q, d, nullptr, nullptr, nullptr);
    pki::EcKey k;
    k.curve = c;
    k.point.resize(2 * ddd::crypto::fieldBytes(c) + 1);
    EC_POINT_point2oct(g, q, POINT_CONVERSION_UNCOMPRESSED, k.point.data(), k.point.size(), nullptr);
    OSSL_PARAM_BLD* b = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(b, OSSL_PKEY_PARAM_GROUP_NAME, pki::groupName(c), 0);
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_PRIV_KEY, d);
    OSSL_PARAM_BLD_push_octet_string(b, OSSL_PKEY_PARAM_PUB_KEY, k.point.data(), k.point.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(b);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EXPECT_EQ(EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params), 1);
    k.pkey.reset(key, EVP_PKEY_free);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(b);
    EC_POINT_free(q);
    BN_free(d);
    EC_GROUP_free(g);
    return k;
}

TEST(Ecdsa, AgreesWithOpenSslOnEveryCurve) {
    for (Curve c : kCurves) {
        SCOPED_TRACE(pki::groupName(c));
        const size_t half = ddd::crypto::fieldBytes(c);
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            const pki::EcKey k = pki::makeEc(c, "K");
            // Hashes shorter than, as long as and longer than the order: a long one is cut to its leftmost bits.
            const size_t hashSizes[] = {20, 32, 48, 64};
            Bytes hash(hashSizes[round % 4]);
            for (size_t i = 0; i < hash.size(); ++i) hash[i] = uint8_t(round * 37 + i * 11);
            const Bytes rs = pki::ecSignHash(k, hash);
            // A key's first check and the ones after it take different ways.
            EXPECT_TRUE(verify(k, k.point, hash, rs));
            EXPECT_TRUE(verify(k, k.point, hash, rs));
            Bytes changed = rs;
            changed[round % 2 ? half + 3 : 3] ^= 0x10;
            EXPECT_FALSE(verify(k, k.point, hash, changed));
            Bytes otherHash = hash;
            otherHash[0] ^= 0x01;
            EXPECT_FALSE(verify(k, k.point, otherHash, rs));
            const pki::EcKey other = pki::makeEc(c, "O");
            EXPECT_FALSE(verify(k, other.point, hash, rs));
        }
    }
}

TEST(Ecdsa, TheGeneratorAndItsNegativeAsKeys) {
    for (Curve c : kCurves)
        for (bool negative : {false, true}) {
            SCOPED_TRACE(std::string(pki::groupName(c)) + (negative ? " -G" : " G"));
            const pki::EcKey k = keyWithScalar(c, negative);
            for (int round = 0; round < 4; ++round) {
                const Bytes hash(32, uint8_t(round + 1));
                const Bytes rs = pki::ecSignHash(k, hash);
                EXPECT_TRUE(verify(k, k.point, hash, rs));
                Bytes changed = rs;
                changed.back() ^= 0x01;
                EXPECT_FALSE(verify(k, k.point, hash, changed));
            }
        }
}

TEST(Ecdsa, RefusesWhatIsOutOfRange) {
    for (Curve c : kCurves) {
        SCOPED_TRACE(pki::groupName(c));
        const size_t half = ddd::crypto::fieldBytes(c);
        const pki::EcKey k = pki::makeEc(c, "K");
        const Bytes hash(32, 0x42);
        const Bytes rs = pki::ecSignHash(k, hash);
        ASSERT_TRUE(verify(k, k.point, hash, rs));
        const Bytes n = order(c), zero(half, 0);
        auto withR = [&](const Bytes& r) { Bytes b = r; b.insert(b.end(), rs.begin() + long(half), rs.end()); return b; };
        auto withS = [&](const Bytes& s) { Bytes b(rs.begin(), rs.begin() + long(half)); b.insert(b.end(), s.begin(), s.end()); return b; };
        // r or s of zero or not below n; n + r would reach the same point modulo n
        // but is out of range all the same.
        EXPECT_FALSE(verify(k, k.point, hash, withR(zero)));
        EXPECT_FALSE(verify(k, k.point, hash, withS(zero)));
        EXPECT_FALSE(verify(k, k.point, hash, withR(n)));
        EXPECT_FALSE(verify(k, k.point, hash, withS(n)));
        EXPECT_FALSE(verify(k, k.point, hash, Bytes(2 * half, 0xFF)));
        // Lengths that do not fit the curve.
        EXPECT_FALSE(verify(k, k.point, hash, Bytes(rs.begin(), rs.end() - 1)));
        Bytes longer = rs;
        longer.push_back(0);
        EXPECT_FALSE(verify(k, k.point, hash, longer));
        EXPECT_FALSE(verify(k, Bytes(k.point.begin(), k.point.end() - 1), hash, rs));
        EXPECT_FALSE(verify(k, {}, hash, rs));
        // A point off the curve, a compressed or bad form byte, a coordinate not below p.
        Bytes off = k.point;
        off.back() ^= 0x01;
        EXPECT_FALSE(verify(k, off, hash, rs));
        Bytes form = k.point;
        form[0] = 0x02;
        EXPECT_FALSE(verify(k, form, hash, rs));
        Bytes huge = k.point;
        std::fill(huge.begin() + 1, huge.begin() + 1 + long(half), 0xFF);
        EXPECT_FALSE(verify(k, huge, hash, rs));
        // A key on another curve of the same size.
        const Curve twin = c == Curve::NistP256 ? Curve::BrainpoolP256r1
                           : c == Curve::BrainpoolP256r1 ? Curve::NistP256
                           : c == Curve::NistP384 ? Curve::BrainpoolP384r1
                           : c == Curve::BrainpoolP384r1 ? Curve::NistP384 : c;
        if (twin != c) {
            EXPECT_FALSE(ddd::crypto::ecdsaVerify(twin, k.point, hash, rs.data(), rs.size()));
        }
    }
}

TEST(RsaPublic, RefusesAZeroExponentAndKeepsOne) {
    const pki::RsaKey k = pki::makeRsa("K");
    const Bytes x(128, 0x01);
    EXPECT_FALSE(ddd::crypto::rsaPublic(k.n, Bytes(8, 0), x.data(), x.size()));
    Bytes one(8, 0);
    one.back() = 1;
    const auto same = ddd::crypto::rsaPublic(k.n, one, x.data(), x.size());
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, x);
}

}  // namespace
