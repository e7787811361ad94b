// Background updates. A few seconds after start and then every six hours
// the updater asks the update endpoint for a signed manifest; when it
// verifies and names a newer version, the installer is downloaded into the
// data folder and checked against the manifest's size and SHA-256 digest.
// Nothing is installed while the program runs: at exit a ready installer is
// started detached in silent mode. A build without an endpoint, and a "dev"
// build, never makes a request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http_types.h"
#include "https_client.h"

namespace kvhost {

struct UpdaterSettings {
    std::string dataDir;
    std::string version;
    std::string endpoint;     // https base address; empty: updates disabled
    std::string publicKey;    // the manifest verification key, 32 raw bytes
    std::string extraCaFile;  // one more CA to trust (PEM); test setups only
    std::chrono::milliseconds firstDelay = std::chrono::seconds(20);
    std::chrono::milliseconds period = std::chrono::hours(6);
    std::chrono::milliseconds exchangeLimit = std::chrono::minutes(20);
};

// The answer of "/api/update".
struct UpdateStatus {
    std::string version;
    std::string latest;
    std::string ready;  // the ready version, "" when none
    bool checking = false;
    std::string error;
    bool enabled = false;
};

struct UpdManifest {
    int64_t v = 0;
    std::string kind;
    std::string version;
    std::string url;
    std::string sha256;
    int64_t size = 0;
};

// Checks the envelope "payload.signature" under key and the manifest inside
// it against the endpoint. "" and out filled when it holds, else the error.
std::string verifyManifest(std::string_view text, std::string_view key, std::string_view endpoint, UpdManifest& out);
// -1, 0 or 1: dotted versions compared part by part as numbers.
int verCmp(std::string_view a, std::string_view b);
// Lowercase hex SHA-256 of a file's content; "" when it cannot be read.
std::string fileSHA(const std::string& path);
// The installer's file name for a version.
std::string installerName(const std::string& version);

class Updater {
public:
    // Removes partial downloads and installers not newer than this version.
    explicit Updater(UpdaterSettings s);
    // Ends the schedule (waits for a running check).
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    bool enabled() const;
    // Folder of the downloads: the data folder joined with "updates".
    const std::string& dir() const { return dir_; }

    // The schedule: nothing when disabled; else a check after firstDelay
    // and then one every period. startLoop runs it in a thread of its own.
    void loop();
    void startLoop();

    // One check; "" on success, else its error. While a check runs, another
    // call returns "" at once and leaves the running one alone.
    std::string check();
    UpdateStatus status() const;
    // Starts the ready installer detached, when there is one and it still
    // holds what was verified. True when it was started.
    bool installOnExit();
    // "/api/update": a POST first runs a check; any method gets the status.
    void handle(HttpRequest& req, HttpResponse& res);

private:
    void cleanup();
    std::string doCheck();
    std::string download(const UpdManifest& m, const std::string& path);
    void setReady(const std::string& path, const std::string& version, const std::string& sha);
    // False when the updater is going away.
    bool sleepFor(std::chrono::milliseconds d);
    std::vector<Header> requestHeaders() const;

    UpdaterSettings s_;
    std::string endpoint_;  // without trailing slashes
    std::string dir_;
    HttpsClient client_;

    mutable std::mutex mu_;
    bool checking_ = false;
    std::string latest_;
    std::string ready_, readyVer_, readySha_;
    std::string lastErr_;
    std::chrono::system_clock::time_point checked_{};
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread loopThread_;
};

// Pieces that differ by platform (updater_linux.cpp, updater_windows.cpp).
// The installer file's ending, with its dot.
const char* installerSuffix();
// The arguments that make the installer run silently.
std::vector<std::string> installerArgs();
// The system named in the User-Agent.
const char* userAgentSystem();
// Lets a verified installer be started; "" or the error.
std::string makeRunnable(const std::string& path);

}  // namespace kvhost
