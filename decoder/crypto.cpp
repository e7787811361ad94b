// The public-key operations, all our own arithmetic on every platform: the
// decoder links no cryptographic library, so a run that checks signatures
// starts as fast as one that does not, and gives the same verdicts on Linux
// and Windows.
#include "decoder/crypto.h"

#include "decoder/ecdsa.h"
#include "decoder/modpow.h"
#include "decoder/sha.h"

#include <algorithm>

namespace ddd::crypto {

Bytes digest(Hash h, const uint8_t* data, size_t size) {
    switch (h) {
        case Hash::Sha1: return sha1(data, size);
        case Hash::Sha256: return sha256(data, size);
        case Hash::Sha384: return sha384(data, size);
        case Hash::Sha512: return sha512(data, size);
    }
    return {};
}

std::optional<Bytes> rsaPublic(const Bytes& modulus, const Bytes& exponent, const uint8_t* s, size_t size) {
    if (std::all_of(exponent.begin(), exponent.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
    return modPow(modulus, exponent, s, size);
}

bool ecdsaVerify(Curve c, const Bytes& point, const Bytes& hash, const uint8_t* rs, size_t size) {
    return ecdsaVerifyPoint(c, point.data(), point.size(), hash.data(), hash.size(), rs, size);
}

}  // namespace ddd::crypto
