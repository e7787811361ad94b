// SHA-1 and SHA-2 (FIPS 180-4) of a byte string, for the signature checks:
// our own code, so that the decoder needs no cryptographic library to start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ddd::crypto {

// With the processor's SHA instructions where it has them.
std::vector<uint8_t> sha1(const uint8_t* data, size_t size);
// Without them whatever the processor (for the tests).
std::vector<uint8_t> sha1Portable(const uint8_t* data, size_t size);
std::vector<uint8_t> sha256(const uint8_t* data, size_t size);
std::vector<uint8_t> sha384(const uint8_t* data, size_t size);
std::vector<uint8_t> sha512(const uint8_t* data, size_t size);

}  // namespace ddd::crypto
