/*
 * Builds what an updater test talks to: throwaway certificates, signed manifests and an HTTPS
 * server on the loopback address, plus small file, digest and polling helpers. TestCa makes the
 * PEM texts; UpdateServer loads the server's pair from it, while a client is pointed at caFile to
 * trust it. SigningKey turns a manifestJSON payload into an envelope, and answerJSON wraps that as
 * the endpoint's reply. The server uses blocking calls on one accept thread and one thread per
 * connection, which share the request list and the thread list under one mutex.
 */
#include "update_fixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/base64url.h"

namespace kvtest {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

TempDir::TempDir() {
    char tmpl[] = "/tmp/kvupd-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array and
    // not a pointer to a literal.
    char* d = ::mkdtemp(tmpl);
    if (!d) throw std::runtime_error("mkdtemp failed");
    path_ = d;
}

TempDir::~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    // The recursive delete runs only for a path with the template's prefix, so an empty or foreign
    // path_ removes nothing. The exit code is dropped because a destructor has nobody to report it
    // to.
    if (path_.rfind("/tmp/kvupd-", 0) == 0) (void)!std::system(cmd.c_str());
}

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("openssl: ") + what);
}

std::string pem(const std::function<int(BIO*)>& write) {
    BIO* b = BIO_new(BIO_s_mem());
    check(b && write(b) == 1, "PEM write");
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied out before BIO_free releases
    // it.
    long n = BIO_get_mem_data(b, &data);
    std::string out(data, size_t(n));
    BIO_free(b);
    return out;
}

// Adds one extension given in OpenSSL's text form. The context ties the text to the certificates:
// "hash" is computed from cert's public key, "keyid" is taken from issuer, so both must be filled
// in before the call.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext, "extension");
    // X509_add_ext stores a copy, so ext is still ours to free. Position -1 appends it.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// With a null issuer the certificate is self-signed: it names itself as issuer and must be given
// its own key as issuerKey. Otherwise it is a server certificate under issuer. The caller owns the
// result.
X509* makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial) {
    X509* x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from an hour ago until a day from now, so a slightly differing clock does not reject
    // it.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : x;
    if (!issuer) {
        addExt(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExt(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The server certificate's "keyid" below is read from this identifier, so the CA has to
        // carry it first.
        addExt(x, signer, NID_subject_key_identifier, "hash");
    } else {
        addExt(x, signer, NID_basic_constraints, "critical,CA:FALSE");
        // Clients compare the address they connect to with this entry. It holds the IP address
        // alone, so "localhost" does not match.
        addExt(x, signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExt(x, signer, NID_ext_key_usage, "serverAuth");
        addExt(x, signer, NID_authority_key_identifier, "keyid");
    }
    // The signature covers names, dates and extensions, so it comes after all of them.
    check(X509_sign(x, issuerKey, EVP_sha256()) > 0, "sign certificate");
    return x;
}

}  // namespace

TestCa::TestCa() {
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* srvKey = EVP_EC_gen("P-256");
    check(caKey && srvKey, "key generation");
    X509* ca = makeCert(caKey, "Kestrelview test CA", nullptr, caKey, 1);
    // Two certificates of one issuer need different serials, hence 1 for the CA itself and 2 here.
    X509* srv = makeCert(srvKey, "127.0.0.1", ca, caKey, 2);
    caPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, ca); });
    certPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, srv); });
    keyPem = pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, srvKey, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(srv);
    X509_free(ca);
    EVP_PKEY_free(srvKey);
    EVP_PKEY_free(caKey);
    caFile = dir.file("ca.pem");
    writeFile(caFile, caPem);
}

SigningKey::SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) { check(key_, "ed25519 key"); }

SigningKey::SigningKey(const std::string& pemFile) : key_(nullptr) {
    std::FILE* f = std::fopen(pemFile.c_str(), "r");
    check(f, "open the signing key");
    key_ = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    check(key_, "read the signing key");
}

SigningKey::~SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string SigningKey::publicKey() const {
    unsigned char raw[32];
    size_t n = sizeof raw;
    // n goes in as the buffer size and comes back as the key length; an Ed25519 public key is 32
    // bytes.
    check(EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &n) == 1 && n == 32, "raw public key");
    return std::string(reinterpret_cast<char*>(raw), n);
}

std::string SigningKey::sign(const std::string& msg) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t n = sizeof sig;
    // Ed25519 hashes internally, so no digest is named and the message is signed in one call
    // instead of in updates.
    bool ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
              EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
    // Freed before the check, which may throw.
    EVP_MD_CTX_free(ctx);
    check(ok, "ed25519 sign");
    return std::string(reinterpret_cast<char*>(sig), n);
}

std::string SigningKey::envelope(const std::string& payload) const {
    // The signature covers the raw payload, not its Base64 text. A dot is not in the URL-safe
    // alphabet, so the two halves split without doubt.
    return kvhost::encodeBase64Url(payload) + "." + kvhost::encodeBase64Url(sign(payload));
}

std::string manifestJSON(const std::string& version, const std::string& url, const std::string& sha256, long long size,
                         int v, const std::string& kind) {
    // Values are inserted without escaping, so arguments must not contain quotes or backslashes.
    // size is written as a bare number.
    return "{\"v\":" + std::to_string(v) + ",\"kind\":\"" + kind + "\",\"version\":\"" + version + "\",\"url\":\"" +
           url + "\",\"sha256\":\"" + sha256 + "\",\"size\":" + std::to_string(size) + "}";
}

std::string answerJSON(const std::string& envelope) { return "{\"manifest\":\"" + envelope + "\"}"; }

std::string sha256Of(const std::string& data) {
    unsigned char md[32];
    unsigned n = 0;
    check(EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr) == 1, "digest");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        // High half first: the byte 0xba gives "ba".
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// A file that cannot be opened reads as an empty string, which lets callers poll for a file that
// does not exist yet.
std::string slurpFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    // pred is asked before the clock, so it runs at least once even with a limit of zero, and once
    // more after the last sleep.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// mu guards requests and connections. handler runs on the connection threads without mu, possibly
// several at once, so it must lock whatever it shares. ioc is never run; the sockets just need one
// for their blocking calls.
struct UpdateServer::Impl {
    Handler handler;
    net::io_context ioc;
    ssl::context ctx{ssl::context::tls_server};
    tcp::acceptor acceptor{ioc};
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    mutable std::mutex mu;
    mutable std::condition_variable seen;
    std::vector<Request> requests;
    std::vector<std::thread> connections;

    void serve(tcp::socket sock) {
        try {
            beast::ssl_stream<tcp::socket> stream(std::move(sock), ctx);
            stream.handshake(ssl::stream_base::server);
            beast::flat_buffer buf;
            http::request<http::empty_body> req;
            http::read(stream, buf, req);
            Request r{std::string(req.target()), std::string(req[http::field::user_agent])};
            {
                std::lock_guard<std::mutex> lock(mu);
                // Recorded after the handshake and before the handler runs. A client that refuses
                // the certificate leaves no entry, and waitForHits can return while the handler is
                // still blocked.
                requests.push_back(r);
            }
            seen.notify_all();
            Answer a = handler(r);
            http::response<http::string_body> res{http::status(a.status), 11};
            res.set(http::field::content_type, "application/octet-stream");
            res.body() = std::move(a.body);
            res.prepare_payload();
            beast::error_code ec;
            // A client may hang up before the whole body is sent, so write and shutdown errors go
            // into ec and are ignored.
            http::write(stream, res, ec);
            stream.shutdown(ec);
        } catch (const std::exception&) {
            // A client that refused the certificate or went away.
        }
    }
};

UpdateServer::UpdateServer(const TestCa& ca, Handler handler, int port) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->ctx.use_certificate_chain(net::buffer(ca.certPem));
    impl_->ctx.use_private_key(net::buffer(ca.keyPem), ssl::context::pem);
    tcp::endpoint ep(net::ip::make_address("127.0.0.1"), uint16_t(port));
    impl_->acceptor.open(ep.protocol());
    // A fixed port may still have closing connections from an earlier run, which would make bind
    // fail without this option.
    if (port != 0) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(ep);
    impl_->acceptor.listen();
    // With port 0 the system picks the port at bind, so the real number is read back here.
    port_ = impl_->acceptor.local_endpoint().port();
    // Started last: if bind or listen throws, there is no running thread to join. The raw pointer
    // stays valid because the destructor joins the thread before impl_ goes.
    impl_->acceptThread = std::thread([im = impl_.get()] {
        for (;;) {
            beast::error_code ec;
            tcp::socket sock(im->ioc);
            im->acceptor.accept(sock, ec);
            // Checked after accept returns, so the destructor's wake-up connection ends the loop
            // and is not served.
            if (im->stopping) return;
            if (ec) continue;
            std::lock_guard<std::mutex> lock(im->mu);
            im->connections.emplace_back([im, s = std::move(sock)]() mutable { im->serve(std::move(s)); });
        }
    });
}

UpdateServer::~UpdateServer() {
    impl_->stopping = true;
    // Wake the blocked accept with one last connection.
    try {
        net::io_context ioc;
        tcp::socket s(ioc);
        s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), uint16_t(port_)));
    } catch (const std::exception&) {
    }
    // Once the accept thread has ended, nothing adds to connections any more, so the list taken
    // below is complete.
    impl_->acceptThread.join();
    std::vector<std::thread> conns;
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        // The threads are joined outside the lock: serve takes mu to record its request, and
        // joining while holding it would deadlock.
        conns.swap(impl_->connections);
    }
    for (auto& t : conns) t.join();
}

std::string UpdateServer::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

int UpdateServer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    int n = 0;
    // Without a '?' find gives npos and the whole target is compared. "/api/v1/update?v=1.3.2"
    // counts for "/api/v1/update".
    for (const auto& r : impl_->requests)
        if (r.target.substr(0, r.target.find('?')) == path) ++n;
    return n;
}

std::vector<UpdateServer::Request> UpdateServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->requests;
}

bool UpdateServer::waitForHits(const std::string& path, int n, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    // Counts here instead of calling hits: the predicate runs with mu held, and hits would lock it
    // a second time. On timeout the result is the predicate's last value.
    return impl_->seen.wait_for(lock, limit, [&] {
        int c = 0;
        for (const auto& r : impl_->requests)
            if (r.target.substr(0, r.target.find('?')) == path) ++c;
        return c >= n;
    });
}

}  // namespace kvtest
