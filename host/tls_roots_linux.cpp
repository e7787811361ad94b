/*
 * Leaves the choice of certificate file and directory to OpenSSL's built-in defaults.
 */
#include <openssl/ssl.h>

#include "tls_roots.h"

namespace kvhost {

bool loadSystemRoots(SSL_CTX* ctx, std::string& err) {
    if (SSL_CTX_set_default_verify_paths(ctx) == 1) return true;
    err = "no system trust store";
    return false;
}

}  // namespace kvhost
