// The operating system's trusted root certificates for OpenSSL.
#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace kvhost {

// Adds the system's roots to ctx's trust store; false with err when none
// could be added.
bool loadSystemRoots(SSL_CTX* ctx, std::string& err);

}  // namespace kvhost
