// The public-key operations done by Windows' CNG (bcrypt.dll).
#include "decoder/crypto.h"
#include "decoder/modpow.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace ddd::crypto {

namespace {

// Names older SDK headers lack.
const wchar_t* const kEcdsaAlgorithm = L"ECDSA";
const wchar_t* const kCurveNameProperty = L"ECCCurveName";

// Success and informational codes are zero or positive; warnings and errors have the top bit set
// and so are negative.
bool ok(NTSTATUS s) { return s >= 0; }

// Owns one algorithm provider handle. Test valid() before using get(). Copying is disabled because
// two copies would close the same handle.
class Algorithm {
public:
    explicit Algorithm(const wchar_t* id) { ok_ = ok(BCryptOpenAlgorithmProvider(&h_, id, nullptr, 0)); }
    ~Algorithm() {
        if (ok_) BCryptCloseAlgorithmProvider(h_, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
    bool valid() const { return ok_; }
    BCRYPT_ALG_HANDLE get() const { return h_; }

private:
    BCRYPT_ALG_HANDLE h_ = nullptr;
    bool ok_ = false;
};

// Owns a key handle that a CNG call fills in through out(). If the import leaves it null, there is
// nothing to destroy.
class Key {
public:
    ~Key() {
        if (h_) BCryptDestroyKey(h_);
    }
    BCRYPT_KEY_HANDLE* out() { return &h_; }
    BCRYPT_KEY_HANDLE get() const { return h_; }

private:
    BCRYPT_KEY_HANDLE h_ = nullptr;
};

const wchar_t* hashAlgorithm(Hash h) {
    switch (h) {
        case Hash::Sha1: return BCRYPT_SHA1_ALGORITHM;
        case Hash::Sha256: return BCRYPT_SHA256_ALGORITHM;
        case Hash::Sha384: return BCRYPT_SHA384_ALGORITHM;
        case Hash::Sha512: return BCRYPT_SHA512_ALGORITHM;
    }
    return BCRYPT_SHA256_ALGORITHM;
}

// Digest lengths in bytes; BCryptHash expects an output buffer of exactly this size.
size_t hashSize(Hash h) {
    switch (h) {
        case Hash::Sha1: return 20;
        case Hash::Sha256: return 32;
        case Hash::Sha384: return 48;
        case Hash::Sha512: return 64;
    }
    return 0;
}

const wchar_t* curveName(Curve c) {
    switch (c) {
        case Curve::NistP256: return L"nistP256";
        case Curve::NistP384: return L"nistP384";
        case Curve::NistP521: return L"nistP521";
        case Curve::BrainpoolP256r1: return L"brainpoolP256r1";
        case Curve::BrainpoolP384r1: return L"brainpoolP384r1";
        case Curve::BrainpoolP512r1: return L"brainpoolP512r1";
    }
    return L"";
}

}  // namespace

Bytes digest(Hash h, const uint8_t* data, size_t size) {
    Algorithm alg(hashAlgorithm(h));
    if (!alg.valid()) return {};
    Bytes out(hashSize(h));
    // The null and 0 after the handle mean no HMAC secret. The const_cast is needed because CNG
    // declares its input buffers without const.
    if (!ok(BCryptHash(alg.get(), nullptr, 0, const_cast<PUCHAR>(data), ULONG(size), out.data(), ULONG(out.size()))))
        return {};
    return out;
}

// CNG's unpadded RSA is not there on every system; the public operation is
// plain arithmetic on public data, done by our own code.
std::optional<Bytes> rsaPublic(const Bytes& modulus, const Bytes& exponent, const uint8_t* s, size_t size) {
    return modPow(modulus, exponent, s, size);
}

bool ecdsaVerify(Curve c, const Bytes& point, const Bytes& hash, const uint8_t* rs, size_t size) {
    const size_t half = fieldBytes(c);
    // With a half of 32 bytes, the signature has 64 bytes and the point 65. The size test also
    // guards the read of point[0].
    if (size != 2 * half || point.size() != 2 * half + 1 || point[0] != 0x04) return false;
    // The NIST curves have algorithms of their own; the others are named on the generic one.
    const wchar_t* algorithm = kEcdsaAlgorithm;
    // The generic value doubles as a marker: if it is still set after the switch, the curve has to
    // be named on the provider.
    ULONG magic = BCRYPT_ECDSA_PUBLIC_GENERIC_MAGIC;
    switch (c) {
        case Curve::NistP256: algorithm = BCRYPT_ECDSA_P256_ALGORITHM, magic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC; break;
        case Curve::NistP384: algorithm = BCRYPT_ECDSA_P384_ALGORITHM, magic = BCRYPT_ECDSA_PUBLIC_P384_MAGIC; break;
        case Curve::NistP521: algorithm = BCRYPT_ECDSA_P521_ALGORITHM, magic = BCRYPT_ECDSA_PUBLIC_P521_MAGIC; break;
        default: break;
    }
    Algorithm alg(algorithm);
    if (!alg.valid()) return false;
    if (magic == BCRYPT_ECDSA_PUBLIC_GENERIC_MAGIC) {
        const wchar_t* name = curveName(c);
        // The generic provider needs its curve before a key is imported. The size is in bytes and
        // includes the closing zero: "brainpoolP256r1" has 15 characters, so (15 + 1) * 2 = 32.
        if (!ok(BCryptSetProperty(alg.get(), kCurveNameProperty, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(name)),
                                  ULONG((wcslen(name) + 1) * sizeof(wchar_t)), 0)))
            return false;
    }
    BCRYPT_ECCKEY_BLOB head{};
    head.dwMagic = magic;
    // The length of one coordinate, not of the whole key.
    head.cbKey = ULONG(half);
    Bytes blob(reinterpret_cast<const uint8_t*>(&head), reinterpret_cast<const uint8_t*>(&head) + sizeof head);
    // CNG expects the header followed by X and Y, so the leading 0x04 is left out. For P-256 that
    // makes 8 + 64 = 72 bytes.
    blob.insert(blob.end(), point.begin() + 1, point.end());
    // Declared after alg, so it is destroyed before the provider is closed.
    Key key;
    if (!ok(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.out(), blob.data(), ULONG(blob.size()), 0)))
        return false;
    // CNG takes r and s side by side, so rs is passed on without conversion. ECDSA has no padding,
    // hence the null and the 0 flags. A mismatch is a failure status and gives false, as an error
    // does.
    return ok(BCryptVerifySignature(key.get(), nullptr, const_cast<PUCHAR>(hash.data()), ULONG(hash.size()),
                                    const_cast<PUCHAR>(rs), ULONG(size), 0));
}

}  // namespace ddd::crypto
