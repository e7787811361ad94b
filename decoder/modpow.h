// Modular exponentiation of big-endian unsigned numbers, for the RSA public
// operation where the platform's library offers no raw one (Windows' CNG
// refuses unpadded RSA on some systems). Montgomery multiplication; the
// modulus must be odd, as every RSA modulus is. Public data only: the time it
// takes is not constant.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ddd::crypto {

// base^exponent mod modulus, as many bytes as the modulus; nothing when the
// modulus is even or zero, or base is not below it.
std::optional<std::vector<uint8_t>> modPow(const std::vector<uint8_t>& modulus, const std::vector<uint8_t>& exponent,
                                           const uint8_t* base, size_t size);

}  // namespace ddd::crypto
