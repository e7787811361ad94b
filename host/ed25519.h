// Ed25519 signature verification.
#pragma once

#include <string_view>

namespace kvhost {

// True when sig is a valid signature of msg under the 32-byte public key.
// A key or signature of the wrong length never verifies.
bool ed25519Verify(std::string_view publicKey, std::string_view msg, std::string_view sig);

}  // namespace kvhost
