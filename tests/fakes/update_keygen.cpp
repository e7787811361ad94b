// Makes the update signing key of the test build: the private key as PEM
// for the tests that sign manifests, and the public key as a header for the
// test executable that trusts it. Run at build time; nothing is kept in the
// source tree.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: update_keygen PRIVATE.pem PUBLIC.h\n");
        return 2;
    }
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    unsigned char pub[32];
    size_t n = sizeof pub;
    if (!key || EVP_PKEY_get_raw_public_key(key, pub, &n) != 1 || n != 32) return 1;
    std::FILE* pem = std::fopen(argv[1], "w");
    if (!pem || PEM_write_PrivateKey(pem, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return 1;
    std::fclose(pem);
    std::FILE* h = std::fopen(argv[2], "w");
    if (!h) return 1;
    std::fprintf(h, "#define KV_UPDATE_KEY \"");
    for (unsigned char b : pub) std::fprintf(h, "%02x", b);
    std::fprintf(h, "\"\n");
    std::fclose(h);
    EVP_PKEY_free(key);
    return 0;
}
