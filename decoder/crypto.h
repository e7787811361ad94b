// The few public-key operations the signature checks need: hashes, the RSA
// public operation and ECDSA verification. Parsing certificates and walking
// their chains is in certificates.h; the arithmetic behind this interface is
// our own too (sha.h, modpow.h, ecdsa.h), the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ddd::crypto {

using Bytes = std::vector<uint8_t>;

enum class Hash { Sha1, Sha256, Sha384, Sha512 };

Bytes digest(Hash h, const uint8_t* data, size_t size);

// s^e mod n as a big-endian number of exactly n's length; nothing when the
// key is unusable or s is not below n.
std::optional<Bytes> rsaPublic(const Bytes& modulus, const Bytes& exponent, const uint8_t* s, size_t size);

enum class Curve { NistP256, NistP384, NistP521, BrainpoolP256r1, BrainpoolP384r1, BrainpoolP512r1 };

// Size of one coordinate (and of r and s) in bytes.
inline size_t fieldBytes(Curve c) {
    switch (c) {
        case Curve::NistP256: case Curve::BrainpoolP256r1: return 32;
        case Curve::NistP384: case Curve::BrainpoolP384r1: return 48;
        case Curve::BrainpoolP512r1: return 64;
        case Curve::NistP521: return 66;
    }
    return 0;
}

// True when the plain signature r || s over the given hash verifies under the
// uncompressed public point 04 || x || y on the curve. A point that is not on
// the curve, or a signature of the wrong length, fails.
bool ecdsaVerify(Curve c, const Bytes& point, const Bytes& hash, const uint8_t* rs, size_t size);

}  // namespace ddd::crypto
