// A build without OpenSSL (see host/CMakeLists.txt): no digests, no
// signatures and no HTTPS, so updates are off and every attempt says why.
#include "ed25519.h"
#include "https_client.h"
#include "sha256.h"

namespace kvhost {

struct Sha256::Impl {};
Sha256::Sha256() = default;
Sha256::~Sha256() = default;
void Sha256::update(const void*, size_t) {}
std::string Sha256::hex() { return ""; }
std::string sha256Hex(std::string_view) { return ""; }

bool ed25519Verify(std::string_view, std::string_view, std::string_view) { return false; }

HttpsClient::HttpsClient(std::chrono::milliseconds limit, std::string extraCaFile)
    : limit_(limit), extraCa_(std::move(extraCaFile)) {}

HttpsResult HttpsClient::get(const std::string&, const std::vector<Header>&, uint64_t, const BodySink&) const {
    HttpsResult r;
    r.error = "this build has no TLS support";
    return r;
}

}  // namespace kvhost
