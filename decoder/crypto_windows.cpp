// The public-key operations done by Windows' CNG (bcrypt.dll).
#include "decoder/crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace ddd::crypto {

namespace {

// Names older SDK headers lack.
const wchar_t* const kEcdsaAlgorithm = L"ECDSA";
const wchar_t* const kCurveNameProperty = L"ECCCurveName";

bool ok(NTSTATUS s) { return s >= 0; }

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

Bytes trimmed(const Bytes& b) {
    auto first = std::find_if(b.begin(), b.end(), [](uint8_t x) { return x != 0; });
    return Bytes(first, b.end());
}

}  // namespace

Bytes digest(Hash h, const uint8_t* data, size_t size) {
    Algorithm alg(hashAlgorithm(h));
    if (!alg.valid()) return {};
    Bytes out(hashSize(h));
    if (!ok(BCryptHash(alg.get(), nullptr, 0, const_cast<PUCHAR>(data), ULONG(size), out.data(), ULONG(out.size()))))
        return {};
    return out;
}

std::optional<Bytes> rsaPublic(const Bytes& modulus, const Bytes& exponent, const uint8_t* s, size_t size) {
    const Bytes n = trimmed(modulus), e = trimmed(exponent);
    if (n.empty() || e.empty() || size > modulus.size()) return std::nullopt;
    Bytes x(modulus.size() - size, 0);
    x.insert(x.end(), s, s + size);
    if (!std::lexicographical_compare(x.begin(), x.end(), modulus.begin(), modulus.end())) return std::nullopt;
    Algorithm alg(BCRYPT_RSA_ALGORITHM);
    if (!alg.valid()) return std::nullopt;
    BCRYPT_RSAKEY_BLOB head{};
    head.Magic = BCRYPT_RSAPUBLIC_MAGIC;
    head.BitLength = ULONG(n.size() * 8);
    head.cbPublicExp = ULONG(e.size());
    head.cbModulus = ULONG(n.size());
    Bytes blob(reinterpret_cast<const uint8_t*>(&head), reinterpret_cast<const uint8_t*>(&head) + sizeof head);
    blob.insert(blob.end(), e.begin(), e.end());
    blob.insert(blob.end(), n.begin(), n.end());
    Key key;
    if (!ok(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_RSAPUBLIC_BLOB, key.out(), blob.data(), ULONG(blob.size()), 0)))
        return std::nullopt;
    // The key's own length: the leading zero bytes of x are dropped.
    Bytes in(x.end() - long(n.size()), x.end());
    Bytes out(n.size());
    ULONG written = 0;
    if (!ok(BCryptEncrypt(key.get(), in.data(), ULONG(in.size()), nullptr, nullptr, 0, out.data(), ULONG(out.size()),
                          &written, BCRYPT_PAD_NONE)))
        return std::nullopt;
    Bytes result(modulus.size() - written, 0);
    result.insert(result.end(), out.begin(), out.begin() + written);
    return result;
}

bool ecdsaVerify(Curve c, const Bytes& point, const Bytes& hash, const uint8_t* rs, size_t size) {
    const size_t half = fieldBytes(c);
    if (size != 2 * half || point.size() != 2 * half + 1 || point[0] != 0x04) return false;
    Algorithm alg(kEcdsaAlgorithm);
    if (!alg.valid()) return false;
    const wchar_t* name = curveName(c);
    if (!ok(BCryptSetProperty(alg.get(), kCurveNameProperty, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(name)),
                              ULONG((wcslen(name) + 1) * sizeof(wchar_t)), 0)))
        return false;
    BCRYPT_ECCKEY_BLOB head{};
    head.dwMagic = BCRYPT_ECDSA_PUBLIC_GENERIC_MAGIC;
    head.cbKey = ULONG(half);
    Bytes blob(reinterpret_cast<const uint8_t*>(&head), reinterpret_cast<const uint8_t*>(&head) + sizeof head);
    blob.insert(blob.end(), point.begin() + 1, point.end());
    Key key;
    if (!ok(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.out(), blob.data(), ULONG(blob.size()), 0)))
        return false;
    return ok(BCryptVerifySignature(key.get(), nullptr, const_cast<PUCHAR>(hash.data()), ULONG(hash.size()),
                                    const_cast<PUCHAR>(rs), ULONG(size), 0));
}

}  // namespace ddd::crypto
