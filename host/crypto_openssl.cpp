// SHA-256 and Ed25519 from OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "ed25519.h"
#include "sha256.h"

namespace kvhost {

// The state of one hash. ok turns false at the first failed step and stays so, which makes later
// updates do nothing and hex() return "". ctx must be declared before ok, whose initialiser uses
// it.
struct Sha256::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
Sha256::~Sha256() = default;

void Sha256::update(const void* data, size_t n) {
    if (impl_->ok && n > 0) impl_->ok = EVP_DigestUpdate(impl_->ctx, data, n) == 1;
}

std::string Sha256::hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (!impl_->ok || EVP_DigestFinal_ex(impl_->ctx, md, &len) != 1) return "";
    // A finished context cannot give the digest again, so a second hex() returns "".
    impl_->ok = false;  // finished
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // High half of the byte first: 0xA7 becomes "a7".
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

std::string sha256Hex(std::string_view data) {
    Sha256 h;
    h.update(data.data(), data.size());
    return h.hex();
}

bool ed25519Verify(std::string_view publicKey, std::string_view msg, std::string_view sig) {
    if (publicKey.size() != 32 || sig.size() != 64) return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.data()), 32);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The digest argument is null because Ed25519 does its own hashing, and the message is
    // verified in one call. Only a result of 1 is success; OpenSSL can also return negative values
    // for errors.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                               reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace kvhost
