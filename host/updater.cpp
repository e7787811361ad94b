/*
 * Finds, checks and stores a newer installer while the program runs, and starts it at exit. loop
 * or a POST calls check, which lets one doCheck run at a time; doCheck fetches the manifest, has
 * it verified, and reuses a matching file or downloads one before setReady publishes path, version
 * and digest together. installOnExit hashes that file again before starting it. mu_ guards the
 * state shared with status and is not held during network or file work, so status can be asked
 * during a long download.
 */
#include "updater.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base64url.h"
#include "common/json.h"
#include "ed25519.h"
#include "json_response.h"
#include "log.h"
#include "platform.h"
#include "process.h"
#include "sha256.h"
#include "web_address.h"

namespace kvhost {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kManifestMax = 64 * 1024;
// In bytes, 200 MiB; verifyManifest refuses a manifest that announces more.
constexpr int64_t kInstallerMax = 200LL * 1024 * 1024;
// installerName builds names with it and cleanup strips it again to get at the version.
constexpr const char* kInstallerPrefix = "Kestrelview-Setup-";

// Paths are UTF-8 throughout the host.
fs::path fsPath(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
std::string utf8(const fs::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// The manifest may write its digest in capitals, while computed digests are compared as lowercase
// text.
std::string lowerHex(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The manifest's integers: JSON numbers without a fraction.
bool readInt(const kv::Value& v, int64_t& out) {
    // Null counts as absent: out keeps the default it came with.
    if (v.isNull()) return true;
    if (v.isInt()) return out = v.asInt(), true;
    if (!v.isDouble()) return false;
    double d = v.asDouble();
    // 5.0 passes and 5.5 does not. The bound is 2^53, up to which a double holds every integer
    // exactly; it also keeps the cast below in range.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0) return false;
    out = int64_t(d);
    return true;
}

bool readText(const kv::Value& v, std::string& out) {
    if (v.isNull()) return true;
    if (!v.isString()) return false;
    out = v.asString();
    return true;
}

// A key of the wrong type fails the whole manifest, but an absent one leaves the default, such as
// size 0, for verifyManifest to refuse. Unknown keys are ignored.
bool decodeManifest(std::string_view payload, UpdManifest& m) {
    kv::Value doc;
    if (!kv::parseJSON(payload, doc) || !doc.isRecord()) return false;
    const kv::Record& r = doc.asRecord();
    auto intField = [&](const char* key, int64_t& out) {
        const kv::Value* v = r.find(key);
        return !v || readInt(*v, out);
    };
    auto textField = [&](const char* key, std::string& out) {
        const kv::Value* v = r.find(key);
        return !v || readText(*v, out);
    };
    return intField("v", m.v) && textField("kind", m.kind) && textField("version", m.version) &&
           textField("url", m.url) && textField("sha256", m.sha256) && intField("size", m.size);
}

// The version names the installer's file: letters, digits and ".-_+"
// only, so that no manifest can point the download at another folder.
bool plainVersion(std::string_view v) {
    // Refusing a leading dot also rules out "." and "..".
    if (v.empty() || v[0] == '.' || v.size() > 64) return false;
    for (char c : v) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
                  c == '_' || c == '+';
        if (!ok) return false;
    }
    return true;
}

// Lets doCheck append a path that begins with a slash without doubling it.
std::string trimSlashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string installerName(const std::string& version) { return kInstallerPrefix + version + installerSuffix(); }

// Parts are numbers, so 1.10 is above 1.9. A version that runs out of parts goes on with zeros,
// which makes 1.4 equal to 1.4.0. A part that is not a plain number counts as 0: "1.4.0-beta" has
// the parts 1, 4 and 0.
int verCmp(std::string_view a, std::string_view b) {
    auto part = [](std::string_view s, size_t& pos, bool& more) -> long long {
        if (pos > s.size()) {
            more = false;
            return 0;
        }
        size_t dot = s.find('.', pos);
        std::string_view p = s.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        // One past the size marks the end; the size itself still means one empty part, as after a
        // trailing dot.
        pos = dot == std::string_view::npos ? s.size() + 1 : dot + 1;
        more = true;
        long long v = 0;
        if (p.empty()) return 0;
        size_t i = 0;
        if (p[0] == '+' || p[0] == '-') i = 1;
        if (i == p.size()) return 0;
        for (; i < p.size(); ++i) {
            if (p[i] < '0' || p[i] > '9') return 0;              // not a number
            // Tested before the multiplication, so that v * 10 + 9 cannot overflow.
            if (v > (9223372036854775807LL - 9) / 10) return 0;  // out of range
            v = v * 10 + (p[i] - '0');
        }
        return p[0] == '-' ? -v : v;
    };
    size_t pa = 0, pb = 0;
    for (;;) {
        bool ma = false, mb = false;
        long long x = part(a, pa, ma), y = part(b, pb, mb);
        if (!ma && !mb) return 0;
        if (x < y) return -1;
        if (x > y) return 1;
    }
}

std::string fileSHA(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fsPath(path), ec)) return "";
    std::ifstream in(fsPath(path), std::ios::binary);
    if (!in) return "";
    Sha256 h;
    std::vector<char> buf(64 * 1024);
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        // The last read usually comes up short and sets the fail state, yet its bytes still count.
        if (in.gcount() > 0) h.update(buf.data(), size_t(in.gcount()));
    }
    // Reaching the end sets eof and fail but not bad, which stands for a real read error. An empty
    // file is no error and gets the digest of no data.
    if (in.bad()) return "";
    return h.hex();
}

std::string verifyManifest(std::string_view text, std::string_view key, std::string_view endpoint, UpdManifest& out) {
    // Exactly one dot is allowed; the base64url alphabet has none, so it can only be the divider.
    size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.find('.', dot + 1) != std::string_view::npos) return "bad manifest";
    std::string payload, sig;
    // The signature covers the decoded payload bytes and is checked before they are parsed as
    // JSON.
    if (!decodeBase64Url(text.substr(0, dot), payload) || !decodeBase64Url(text.substr(dot + 1), sig) ||
        key.size() != 32 || !ed25519Verify(key, payload, sig))
        return "bad manifest signature";
    UpdManifest m;
    if (!decodeManifest(payload, m) || m.v != 1 || m.kind != "kv-update") return "not an update manifest";
    // Only the digest's length is tested here; one with other characters than hex digits would
    // never match a computed digest. The bounds on size let download convert it to unsigned.
    if (m.sha256.size() != 64 || m.size < 1 || m.size > kInstallerMax || m.version.empty())
        return "incomplete manifest";
    if (!plainVersion(m.version)) return "manifest version is not a plain version: " + m.version;
    WebAddress installer, server;
    // The installer must come over https from the endpoint's own host and port, even when the
    // manifest is correctly signed.
    if (!parseWebAddress(m.url, installer) || installer.scheme != "https" || !parseWebAddress(endpoint, server) ||
        installer.host != server.host || installer.port != server.port)
        return "installer address is not on the update server: " + m.url;
    // Reached only when every test has passed, so out stays untouched on an error.
    out = std::move(m);
    return "";
}

// s_ is declared first in the class and thus initialized first; the other members read it, not the
// parameter s, which has been moved from.
Updater::Updater(UpdaterSettings s)
    : s_(std::move(s)),
      endpoint_(trimSlashes(s_.endpoint)),
      dir_(s_.dataDir.empty() ? "" : joinPath(s_.dataDir, "updates")),
      client_(s_.exchangeLimit, s_.extraCaFile) {
    cleanup();
}

Updater::~Updater() {
    {
        // Set under the lock so that sleepFor cannot miss it between testing the flag and starting
        // to wait. The lock must be gone before the join, since a running check needs it to
        // finish.
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (loopThread_.joinable()) loopThread_.join();
}

// Without a data folder there is nowhere to keep a download.
bool Updater::enabled() const { return KV_HAVE_TLS && s_.version != "dev" && !endpoint_.empty() && !dir_.empty(); }

void Updater::cleanup() {
    if (dir_.empty()) return;
    std::error_code ec;
    // A missing folder sets ec, and the loop does not start.
    fs::directory_iterator it(fsPath(dir_), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = utf8(it->path().filename());
        bool partial = endsWith(name, ".part");
        std::string ver = name;
        if (ver.rfind(kInstallerPrefix, 0) == 0) ver.erase(0, std::string_view(kInstallerPrefix).size());
        if (endsWith(ver, installerSuffix())) ver.erase(ver.size() - std::string_view(installerSuffix()).size());
        // When 1.4.0 runs, the installer of 1.4.0 is deleted and that of 1.5.0 stays, so that
        // doCheck can reuse it without another download.
        if (partial || verCmp(ver, s_.version) <= 0) {
            // An error code of its own, so that one file that cannot be removed does not end the
            // loop.
            std::error_code rec;
            fs::remove(it->path(), rec);
        }
    }
}

bool Updater::sleepFor(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(mu_);
    // wait_for returns the flag's value, so a full wait gives true and a stop gives false, at once
    // if it was already set.
    return !wake_.wait_for(lock, d, [this] { return stopping_; });
}

void Updater::loop() {
    if (!enabled()) return;
    if (!sleepFor(s_.firstDelay)) return;
    for (;;) {
        check();
        // The period counts from the end of a check. A failed check is not repeated sooner.
        if (!sleepFor(s_.period)) return;
    }
}

void Updater::startLoop() {
    // Assigning to a thread that is still joinable would end the program, so a second call does
    // nothing.
    if (!loopThread_.joinable()) loopThread_ = std::thread([this] { loop(); });
}

std::string Updater::check() {
    if (!enabled()) return "";
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (checking_) return "";
        // Claimed under the lock but held as a flag, which leaves mu_ free while doCheck runs.
        checking_ = true;
    }
    std::string err = doCheck();
    {
        std::lock_guard<std::mutex> lock(mu_);
        checking_ = false;
        checked_ = std::chrono::system_clock::now();
        // A successful check clears the previous error.
        lastErr_ = err;
    }
    if (!err.empty()) logLine("update: " + err);
    return err;
}

std::vector<Header> Updater::requestHeaders() const {
    return {{"User-Agent", "Kestrelview/" + s_.version + " (" + userAgentSystem() + ")"}};
}

std::string Updater::doCheck() {
    std::string body;
    HttpsResult got = client_.get(endpoint_ + "/api/v1/update?v=" + queryEscape(s_.version), requestHeaders(),
                                  kManifestMax, [&body](const char* p, size_t n) {
                                      body.append(p, n);
                                      // An empty string tells the client to go on.
                                      return std::string();
                                  });
    if (!got.error.empty()) return got.error;
    std::string envelope;
    kv::Value answer;
    if (got.status == 200 && got.bodyError.empty() && kv::parseJSON(body, answer) && answer.isRecord()) {
        const kv::Value* m = answer.asRecord().find("manifest");
        if (m && m->isString()) envelope = m->asString();
    }
    // Also reached when the body is cut short, is not JSON or has no manifest text, so the message
    // can read "HTTP 200".
    if (envelope.empty()) return "update server: HTTP " + std::to_string(got.status);

    UpdManifest m;
    if (std::string err = verifyManifest(envelope, s_.publicKey, endpoint_, m); !err.empty()) return err;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Recorded before the comparison, so status shows the server's version even when it is not
        // newer.
        latest_ = m.version;
    }
    if (verCmp(m.version, s_.version) <= 0) return "";

    const std::string path = joinPath(dir_, installerName(m.version));
    const std::string want = lowerHex(m.sha256);
    // The file may be left from an earlier check or an earlier run; a missing or damaged one gives
    // another digest and is downloaded again.
    if (fileSHA(path) == want) {
        setReady(path, m.version, want);
        return "";
    }
    std::error_code ec;
    fs::path dir = fsPath(dir_);
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) return "create " + dir_ + ": " + ec.message();
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    if (std::string err = download(m, path); !err.empty()) return err;
    logLine("update " + m.version + " downloaded");
    setReady(path, m.version, want);
    return "";
}

// The installer download: into path + ".part", checked against the
// manifest's size and digest, then renamed into place. A failure leaves no
// ".part" file behind.
std::string Updater::download(const UpdManifest& m, const std::string& path) {
    const std::string part = path + ".part";
    std::unique_ptr<std::ofstream> file;
    Sha256 hash;
    auto sink = [&](const char* p, size_t n) -> std::string {
        // Opened at the first bytes, so an exchange that fails before any body touches no file.
        if (!file) {
            file = std::make_unique<std::ofstream>(fsPath(part), std::ios::binary | std::ios::trunc);
            if (!*file) return "create " + part + ": cannot open for writing";
        }
        hash.update(p, n);
        if (!file->write(p, std::streamsize(n))) return "write " + part + ": failed";
        return "";
    };
    // The limit lies one byte above the signed size; the exact length is tested below.
    HttpsResult got = client_.get(m.url, requestHeaders(), uint64_t(m.size) + 1, sink);
    auto discard = [&] {
        // Closed first, because Windows does not delete a file that is still open this way.
        file.reset();
        std::error_code ec;
        fs::remove(fsPath(part), ec);
    };
    if (!got.error.empty()) return discard(), got.error;
    if (got.status != 200) return discard(), "installer download: HTTP " + std::to_string(got.status);
    std::string copyErr = got.bodyError;
    if (file) {
        // Closing writes out what is still buffered, so a full disk may show up only here.
        file->close();
        if (file->fail() && copyErr.empty()) copyErr = "write " + part + ": failed";
    }
    // Without any body bodyBytes is 0 and differs from the size, which is at least 1; the rename
    // below therefore always has a file to work on.
    if (!copyErr.empty() || got.bodyBytes != uint64_t(m.size) || hash.hex() != lowerHex(m.sha256)) {
        discard();
        return copyErr.empty() ? "installer size or checksum does not match" : copyErr;
    }
    file.reset();
    // Done before the rename, so that a file under the final name is already complete, checked and
    // ready to start.
    if (std::string err = makeRunnable(part); !err.empty()) return discard(), err;
    std::string err;
    if (!renameOver(part, path, err)) return discard(), err;
    return "";
}

void Updater::setReady(const std::string& path, const std::string& version, const std::string& sha) {
    // One lock for all three keeps installOnExit from pairing one installer's path with another's
    // digest.
    std::lock_guard<std::mutex> lock(mu_);
    ready_ = path;
    readyVer_ = version;
    readySha_ = sha;
}

UpdateStatus Updater::status() const {
    std::lock_guard<std::mutex> lock(mu_);
    UpdateStatus st;
    st.version = s_.version;
    st.latest = latest_;
    st.ready = readyVer_;
    st.checking = checking_;
    st.error = lastErr_;
    // enabled takes no lock, which matters here as mu_ is already held; it reads only values fixed
    // at construction.
    st.enabled = enabled();
    return st;
}

bool Updater::installOnExit() {
    // Copied out so that hashing a large file does not hold the lock.
    std::string path, version, sha;
    {
        std::lock_guard<std::mutex> lock(mu_);
        path = ready_;
        version = readyVer_;
        sha = readySha_;
    }
    if (path.empty()) return false;
    // Hashed again because the file may have lain on disk for hours since its check.
    std::string now = fileSHA(path);
    if (now.empty()) return false;
    if (now != sha) {
        logLine("update " + version + ": installer changed since it was checked; not started");
        return false;
    }
    if (std::string err = startDetached(path, installerArgs()); !err.empty()) {
        logLine("update " + version + ": start installer: " + err);
        return false;
    }
    logLine("update " + version + ": installer started");
    return true;
}

void Updater::handle(HttpRequest& req, HttpResponse& res) {
    // Runs within the request, so the answer waits for a download too. If another check is
    // running, the answer comes at once with "checking" true. An error reaches the caller through
    // the status.
    if (req.method == "POST") check();
    UpdateStatus st = status();
    kv::Record r;
    r.set("version", st.version);
    r.set("latest", st.latest);
    r.set("ready", st.ready);
    r.set("checking", st.checking);
    r.set("error", st.error);
    r.set("enabled", st.enabled);
    writeJSON(res, req, 200, kv::Value(std::move(r)));
}

}  // namespace kvhost
