// Windows keeps its roots in the "ROOT" certificate store, which OpenSSL
// does not read by itself: each certificate is copied into its store.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "tls_roots.h"

namespace kvhost {

bool loadSystemRoots(SSL_CTX* ctx, std::string& err) {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) {
        err = "cannot open the system certificate store";
        return false;
    }
    X509_STORE* trust = SSL_CTX_get_cert_store(ctx);
    int added = 0;
    PCCERT_CONTEXT c = nullptr;
    while ((c = CertEnumCertificatesInStore(store, c)) != nullptr) {
        const unsigned char* p = c->pbCertEncoded;
        X509* x = d2i_X509(nullptr, &p, long(c->cbCertEncoded));
        if (!x) continue;
        if (X509_STORE_add_cert(trust, x) == 1) ++added;
        X509_free(x);
    }
    CertCloseStore(store, 0);
    if (added == 0) {
        err = "no trusted roots in the system certificate store";
        return false;
    }
    return true;
}

}  // namespace kvhost
