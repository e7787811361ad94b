// The public-key operations done by OpenSSL's libcrypto.
#include "decoder/crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

namespace ddd::crypto {

namespace {

// The free function is part of the type, so the pointers below store no deleter of their own.
// unique_ptr skips the call when it holds null.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

const EVP_MD* md(Hash h) {
    switch (h) {
        case Hash::Sha1: return EVP_sha1();
        case Hash::Sha256: return EVP_sha256();
        case Hash::Sha384: return EVP_sha384();
        case Hash::Sha512: return EVP_sha512();
    }
    // The switch has no default label, so that a compiler can warn when an enumerator has no case.
    return nullptr;
}

const char* groupName(Curve c) {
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

// Reads the bytes as big-endian: 01 00 gives 256. The result is null when the allocation fails,
// which callers must test.
BnPtr number(const uint8_t* p, size_t n) { return BnPtr(BN_bin2bn(p, int(n), nullptr)); }

PkeyPtr ecKey(Curve c, const Bytes& point) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
    // The array only borrows the name and the point, so both must live until EVP_PKEY_fromdata
    // returns. Length 0 makes OpenSSL measure the name itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(groupName(c)), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(point.data()),
                                          point.size()),
        OSSL_PARAM_construct_end()};
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) return nullptr;
    return PkeyPtr(key);
}

}  // namespace

Bytes digest(Hash h, const uint8_t* data, size_t size) {
    // Sized for the longest digest, then cut to the length reported in n, 32 bytes for SHA-256. A
    // failure gives an empty result.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    if (EVP_Digest(data, size, out.data(), &n, md(h), nullptr) != 1) return {};
    out.resize(n);
    return out;
}

// Computes s^exponent mod modulus and leaves the padding in the result for the caller to examine.
std::optional<Bytes> rsaPublic(const Bytes& modulus, const Bytes& exponent, const uint8_t* s, size_t size) {
    BnPtr n = number(modulus.data(), modulus.size()), e = number(exponent.data(), exponent.size());
    BnPtr x = number(s, size), r(BN_new());
    BnCtxPtr ctx(BN_CTX_new());
    // The null tests must come first, as the later ones read the numbers. A value not below the
    // modulus is no valid RSA input.
    if (!n || !e || !x || !r || !ctx || BN_is_zero(n.get()) || BN_is_zero(e.get()) || BN_cmp(x.get(), n.get()) >= 0)
        return std::nullopt;
    if (BN_mod_exp(r.get(), x.get(), e.get(), n.get(), ctx.get()) != 1) return std::nullopt;
    Bytes out(modulus.size());
    // Pads with zeros on the left: a 255-byte result under a 256-byte modulus gets one leading
    // zero, so offsets into the block stay fixed.
    if (BN_bn2binpad(r.get(), out.data(), int(out.size())) < 0) return std::nullopt;
    return out;
}

bool ecdsaVerify(Curve c, const Bytes& point, const Bytes& hash, const uint8_t* rs, size_t size) {
    const size_t half = fieldBytes(c);
    if (size != 2 * half || point.size() != 2 * half + 1 || point[0] != 0x04) return false;
    // The transfers of one download share their signer: keep its key.
    thread_local struct {
        Curve curve;
        Bytes point;
        PkeyPtr key;
    } last{};
    // A key that could not be built stays null and is tried again at the next call.
    if (!last.key || last.curve != c || last.point != point) {
        last.key = ecKey(c, point);
        last.curve = c;
        last.point = point;
    }
    EVP_PKEY* key = last.key.get();
    if (!key) return false;
    SigPtr sig(ECDSA_SIG_new());
    BnPtr r = number(rs, half), s = number(rs + half, half);
    // On success the signature object owns r and s, hence the two releases; on failure they are
    // still freed here.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1) return false;
    r.release();
    s.release();
    unsigned char* der = nullptr;
    // EVP_PKEY_verify wants the signature in DER, not as r and s side by side. With der null,
    // OpenSSL allocates the buffer, which derOwner frees.
    const int derSize = i2d_ECDSA_SIG(sig.get(), &der);
    if (derSize <= 0) return false;
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(der, [](unsigned char* p) { OPENSSL_free(p); });
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return false;
    // A mismatch gives 0 and an error a negative value, so only 1 counts as verified.
    return EVP_PKEY_verify(ctx.get(), der, size_t(derSize), hash.data(), hash.size()) == 1;
}

}  // namespace ddd::crypto
