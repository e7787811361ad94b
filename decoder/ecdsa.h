// ECDSA verification on the NIST and Brainpool prime curves, our own code:
// fixed-width Montgomery arithmetic in 64-bit words, Jacobian coordinates and
// one double-scalar multiplication u1·G + u2·Q per check (interleaved NAF for
// a key's first check, combs for the checks after it). Public data only: the
// time it takes is not constant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/crypto.h"

namespace ddd::crypto {

// True when r || s (each fieldBytes(c) wide, big-endian) is a valid signature
// of the hash under the uncompressed point 04 || x || y. False for a point
// off the curve or with a coordinate not below the field prime, for r or s
// outside [1, n-1], and for any length that does not fit the curve. A hash
// longer than the group order is cut to its leftmost bits, as ECDSA defines.
bool ecdsaVerifyPoint(Curve c, const uint8_t* point, size_t pointSize, const uint8_t* hash, size_t hashSize,
                      const uint8_t* rs, size_t rsSize);

}  // namespace ddd::crypto
