// What the updater tests need around the updater: a CA and a server
// certificate made per run, an Ed25519 key made per run that signs
// manifests, and a small HTTPS server on 127.0.0.1 that answers from a
// handler and counts what it was asked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

// A private folder under /tmp, removed with its content at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A CA and a certificate it signed for 127.0.0.1 (that address only). caFile is
// the CA in PEM, in a folder of its own.
struct TestCa {
    TestCa();
    std::string caPem, certPem, keyPem;
    TempDir dir;
    std::string caFile;
};

class SigningKey {
public:
    SigningKey();
    // The private key kept in a PEM file.
    explicit SigningKey(const std::string& pemFile);
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    std::string publicKey() const;  // 32 raw bytes
    std::string sign(const std::string& msg) const;
    // "payload.signature", both in URL-safe Base64 without padding.
    std::string envelope(const std::string& payload) const;

private:
    void* key_;
};

// The manifest payload as the update service writes it.
std::string manifestJSON(const std::string& version, const std::string& url, const std::string& sha256, long long size,
                         int v = 1, const std::string& kind = "kv-update");
// The endpoint's answer around an envelope.
std::string answerJSON(const std::string& envelope);
std::string sha256Of(const std::string& data);
std::string slurpFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
// Waits until pred holds or the time is up; true when it held.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit);

class UpdateServer {
public:
    struct Request {
        std::string target;
        std::string userAgent;
    };
    struct Answer {
        int status = 200;
        std::string body;
    };
    using Handler = std::function<Answer(const Request&)>;

    // Listens on 127.0.0.1:port (0: a free port); throws when it cannot.
    UpdateServer(const TestCa& ca, Handler handler, int port = 0);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;

    // "https://127.0.0.1:PORT"
    std::string base() const;
    int port() const { return port_; }
    // Requests seen so far whose path (without the query) is path.
    int hits(const std::string& path) const;
    std::vector<Request> requests() const;
    // Waits until hits(path) reaches n.
    bool waitForHits(const std::string& path, int n, std::chrono::milliseconds limit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace kvtest
