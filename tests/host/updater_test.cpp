// The updater against a real HTTPS endpoint on 127.0.0.1 with a CA and a
// signing key made for the run: manifests, downloads, the single check, the
// route, the clean-up at start and the installer started at exit.
#include "host/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <future>

#include "host/base64url.h"
#include "host/http_server.h"
#include "host/log.h"
#include "host/process.h"
#include "host/web_address.h"
#include "update_fixture.h"

using namespace kvtest;
using kvhost::Updater;
using kvhost::UpdaterSettings;
using kvhost::UpdManifest;

namespace {

namespace fs = std::filesystem;

// Missing parts count as 0, so "1.3" equals "1.3.0". The rows also fit reading a part that is not
// a plain number as 0: "1.x" equals "1.0", and "1.3.2-beta" comes below "1.3.2" because its last
// part loses to 2.
TEST(UpdaterPieces, VersionsCompareAsNumbersPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"1.10", "1.9", 1},    {"1.9", "1.10", -1},   {"1.3", "1.3.0", 0},  {"1.3.0", "1.3", 0},
        {"1.3.2", "1.3.2", 0}, {"1.4.0", "1.3.2", 1}, {"2", "1.99.99", 1},  {"1.3.2", "1.3.10", -1},
        {"1.x", "1.0", 0},     {"", "0", 0},          {"1..2", "1.0.2", 0}, {"1.3.2-beta", "1.3.2", -1},
        {"0.0.1", "", 1},      {"dev", "1.3.2", -1},
    };
    // The result is compared exactly, so verCmp has to return -1, 0 or 1 and not just a value of
    // the right sign.
    for (const auto& c : cases) EXPECT_EQ(kvhost::verCmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

// Pins the encoding both halves of an envelope use. Rejected are lengths that leave a single
// character over (1 and 5), padding, the standard alphabet's '+' and '/', and blanks.
TEST(UpdaterPieces, Base64UrlWithoutPadding) {
    std::string out = "untouched";
    for (const char* bad : {"a", "ab=", "a+b/", "ab c", "abcde"}) {
        EXPECT_FALSE(kvhost::decodeBase64Url(bad, out)) << bad;
        // A failed decode must leave the output as it was.
        EXPECT_EQ(out, "untouched");
    }
    // The length is given because the bytes contain a zero, which would end the string early.
    const std::string bytes("\xfb\xff\x00\x01-_", 6);
    std::string enc = kvhost::encodeBase64Url(bytes);
    // Worked out: fb ff 00 splits into the 6-bit values 62, 63, 60, 0, giving "-_8A", and 01 2d 5f
    // into 0, 18, 53, 31, giving "AS1f". The first two cover the characters that differ from
    // standard Base64.
    EXPECT_EQ(enc, "-_8AAS1f");
    ASSERT_TRUE(kvhost::decodeBase64Url(enc, out));
    EXPECT_EQ(out, bytes);
    // Empty input is valid and gives empty output, replacing the bytes left from the decode above.
    ASSERT_TRUE(kvhost::decodeBase64Url("", out));
    EXPECT_EQ(out, "");
}

TEST(UpdaterPieces, AddressesAndQueryComponents) {
    kvhost::WebAddress a;
    // Scheme and host come back in lower case, the path keeps its case and query, and the fragment
    // is dropped since it is not part of a request.
    ASSERT_TRUE(kvhost::parseWebAddress("HTTPS://Updates.Example:8443/dl/x.exe?a=1#frag", a));
    EXPECT_EQ(a.scheme, "https");
    EXPECT_EQ(a.host, "updates.example");
    EXPECT_EQ(a.port, "8443");
    EXPECT_EQ(a.target, "/dl/x.exe?a=1");
    // The object is reused on purpose: it still holds port 8443 and a target from the parse above,
    // so the defaults below show that both were reset. The brackets of an IPv6 host are stripped.
    ASSERT_TRUE(kvhost::parseWebAddress("https://[::1]", a));
    EXPECT_EQ(a.host, "::1");
    EXPECT_EQ(a.portOrDefault(), "443");
    EXPECT_EQ(a.target, "/");
    // In turn: no scheme, no host, user information, an empty port, a port above 65535, a blank in
    // the host, a blank in the path, an empty scheme.
    for (const char* bad : {"updates.example/x", "https://", "https://user@host/", "https://host:/",
                            "https://host:99999/", "https://ho st/", "https://host/a b", "://host/"})
        EXPECT_FALSE(kvhost::parseWebAddress(bad, a)) << bad;
    EXPECT_EQ(kvhost::queryEscape("1.3.2"), "1.3.2");
    // A blank becomes '+', so a real '+' has to be escaped as %2B to stay distinct.
    EXPECT_EQ(kvhost::queryEscape("1.3 beta+&=/~"), "1.3+beta%2B%26%3D%2F~");
}

TEST(UpdaterPieces, FileDigest) {
    TempDir dir;
    writeFile(dir.file("abc"), "abc");
    EXPECT_EQ(kvhost::fileSHA(dir.file("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    writeFile(dir.file("empty"), "");
    EXPECT_EQ(kvhost::fileSHA(dir.file("empty")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // An unreadable file gives an empty string, which cannot be confused with the empty file's
    // digest above.
    EXPECT_EQ(kvhost::fileSHA(dir.file("missing")), "");
    EXPECT_EQ(kvhost::fileSHA(dir.path()), "");  // a folder cannot be read
}

// Goes through verifyManifest's verdicts in their order of depth: the shape of the envelope, the
// signature, the JSON's kind and types, then the values. An empty string means accepted.
TEST(UpdaterPieces, ManifestVerification) {
    SigningKey key, other;
    // The port is not the https default, so an installer address that leaves it out counts as
    // another server.
    const std::string endpoint = "https://updates.example:8443";
    const std::string url = "https://updates.example:8443/dl/Kestrelview-Setup-1.4.0.exe";
    const std::string sha(64, 'a');
    auto good = manifestJSON("1.4.0", url, sha, 1000);
    UpdManifest m;
    ASSERT_EQ(kvhost::verifyManifest(key.envelope(good), key.publicKey(), endpoint, m), "");
    EXPECT_EQ(m.version, "1.4.0");
    EXPECT_EQ(m.url, url);
    EXPECT_EQ(m.size, 1000);
    EXPECT_EQ(m.sha256, sha);

    std::string env = key.envelope(good);
    std::string payload = env.substr(0, env.find('.')), sig = env.substr(env.find('.') + 1);
    // Well-formed content with a size one higher, under the signature of the original payload.
    std::string tampered = kvhost::encodeBase64Url(manifestJSON("1.4.0", url, sha, 1001)) + "." + sig;
    std::string flipped = sig;
    // Swaps in a character that is sure to differ. One near the start is used because the last
    // character of a 64-byte signature carries 4 unused bits, so a change there might not alter
    // the signature's bytes.
    flipped[3] = flipped[3] == 'A' ? 'B' : 'A';
    // key holds the raw public key bytes handed to the verifier. Rows that expect a complaint
    // about the content are signed with the matching key, so the signature check passes and the
    // later check is the one being tested.
    struct Case {
        std::string name, text, key, want;
    } cases[] = {
        {"no dot", payload, key.publicKey(), "bad manifest"},
        {"three parts", env + ".x", key.publicKey(), "bad manifest"},
        {"padded", payload + "=." + sig, key.publicKey(), "bad manifest signature"},
        {"standard alphabet", payload + "." + sig + "+", key.publicKey(), "bad manifest signature"},
        {"another key", other.envelope(good), key.publicKey(), "bad manifest signature"},
        {"changed payload", tampered, key.publicKey(), "bad manifest signature"},
        {"changed signature", payload + "." + flipped, key.publicKey(), "bad manifest signature"},
        {"short key", env, key.publicKey().substr(0, 31), "bad manifest signature"},
        {"not json", key.envelope("hello"), key.publicKey(), "not an update manifest"},
        {"a list", key.envelope("[1]"), key.publicKey(), "not an update manifest"},
        {"v 2", key.envelope(manifestJSON("1.4.0", url, sha, 1000, 2)), key.publicKey(), "not an update manifest"},
        {"v missing", key.envelope("{\"kind\":\"kv-update\"}"), key.publicKey(), "not an update manifest"},
        {"other kind", key.envelope(manifestJSON("1.4.0", url, sha, 1000, 1, "kv-other")), key.publicKey(),
         "not an update manifest"},
        {"size as text",
         key.envelope("{\"v\":1,\"kind\":\"kv-update\",\"version\":\"1.4.0\",\"url\":\"" + url + "\",\"sha256\":\"" +
                      sha + "\",\"size\":\"1000\"}"),
         key.publicKey(), "not an update manifest"},
        {"size with a fraction",
         key.envelope("{\"v\":1,\"kind\":\"kv-update\",\"version\":\"1.4.0\",\"url\":\"" + url + "\",\"sha256\":\"" +
                      sha + "\",\"size\":10.5}"),
         key.publicKey(), "not an update manifest"},
        {"short digest", key.envelope(manifestJSON("1.4.0", url, sha.substr(1), 1000)), key.publicKey(),
         "incomplete manifest"},
        {"size 0", key.envelope(manifestJSON("1.4.0", url, sha, 0)), key.publicKey(), "incomplete manifest"},
        {"size over 200 MiB", key.envelope(manifestJSON("1.4.0", url, sha, 209715201)), key.publicKey(),
         "incomplete manifest"},
        {"no version", key.envelope(manifestJSON("", url, sha, 1000)), key.publicKey(), "incomplete manifest"},
    };
    for (const auto& c : cases) {
        UpdManifest out;
        // A marker to show that a refused manifest writes nothing to the caller's object.
        out.version = "untouched";
        EXPECT_EQ(kvhost::verifyManifest(c.text, c.key, endpoint, out), c.want) << c.name;
        EXPECT_EQ(out.version, "untouched") << c.name;
    }
    // The limit itself is allowed: 200 * 1024 * 1024 = 209715200 passes, while the row with one
    // byte more was refused.
    EXPECT_EQ(
        kvhost::verifyManifest(key.envelope(manifestJSON("1.4.0", url, sha, 209715200)), key.publicKey(), endpoint, m),
        "");

    // The version names a file in the updates folder, and nothing else.
    for (const char* version : {"../../1.4.0", "1.4.0/x", "1.4.0;x", "..", "1.4 0", "C:1.4"}) {
        std::string err = kvhost::verifyManifest(key.envelope(manifestJSON(version, url, sha, 1000)), key.publicKey(),
                                                 endpoint, m);
        // The whole message is compared, so the refused version has to appear in it unchanged.
        EXPECT_EQ(err, std::string("manifest version is not a plain version: ") + version) << version;
    }
    // Letters, '-', '_' and '+' are fine in a version; the list above fails on slashes, blanks,
    // ';', ':' and a bare "..".
    EXPECT_EQ(kvhost::verifyManifest(key.envelope(manifestJSON("1.4.0-rc_1+b2", url, sha, 1000)), key.publicKey(),
                                     endpoint, m),
              "");

    // The installer must come from the update server itself, over https.
    for (const char* elsewhere :
         {"http://updates.example:8443/x.exe", "https://updates.example/x.exe", "https://updates.example:443/x.exe",
          "https://other.example:8443/x.exe", "https://updates.example.evil:8443/x.exe", "not an address"}) {
        std::string err = kvhost::verifyManifest(key.envelope(manifestJSON("1.4.0", elsewhere, sha, 1000)),
                                                 key.publicKey(), endpoint, m);
        // Scheme, host and port must all agree with the endpoint. The list changes them one at a
        // time: http, the port left out, port 443, another host, and a host that merely begins
        // with the right name.
        EXPECT_NE(err.find("installer address is not on the update server"), std::string::npos) << elsewhere << err;
    }
}

// An update endpoint with one installer on it.
class UpdateFlow : public ::testing::Test {
protected:
    // One CA for the whole suite, so its keys and certificates are generated once. Each test still
    // gets its own server, signing key and data folder.
    static TestCa* ca;
    static void SetUpTestSuite() { ca = new TestCa(); }
    static void TearDownTestSuite() {
        delete ca;
        ca = nullptr;
    }

    void SetUp() override {
        // Opened in the test's own folder before any Updater exists, so log() reads what this test
        // caused.
        kvhost::openLog(data.file("test.log"));
        // Several reads long, not a multiple of any buffer.
        installer = "#!/bin/sh\nexit 0\n" + std::string(300001, '#') + "\n";
        // Runs on the server's connection threads while the test body changes the answers, so the
        // shared members are read under mu.
        server = std::make_unique<UpdateServer>(*ca, [this](const UpdateServer::Request& r) {
            std::string path = r.target.substr(0, r.target.find('?'));
            if (path == "/api/v1/update") {
                std::shared_future<void> wait;
                UpdateServer::Answer a;
                {
                    std::lock_guard<std::mutex> lock(mu);
                    // The gate is copied under the lock and waited on after it is released.
                    // Waiting with mu held would block a test that wants to change the gate or the
                    // answer.
                    wait = gate;
                    a = answer;
                }
                // A default-constructed future is not valid and means no gate. The 30 seconds
                // bound the wait, since the server's destructor joins this thread.
                if (wait.valid()) wait.wait_for(std::chrono::seconds(30));
                return a;
            }
            // Just the version published last has an installer; the address of any other version
            // gets the 404 below.
            if (path == "/dl/" + kvhost::installerName(installerVersion)) {
                std::lock_guard<std::mutex> lock(mu);
                return installerAnswer.status ? installerAnswer : UpdateServer::Answer{200, installer};
            }
            return UpdateServer::Answer{404, "not here"};
        });
        // Comes after the server is made, because the manifest contains its port.
        publish("1.4.0");
    }

    std::string url(const std::string& version) const {
        return server->base() + "/dl/" + kvhost::installerName(version);
    }
    // The endpoint offers version with the installer as it stands.
    void publish(const std::string& version, const std::string& digest = "", long long size = -1) {
        // Takes mu itself, so it must not be called with mu held. digest and size let a test sign
        // a manifest that does not match the installer; left alone, they describe it truthfully.
        std::lock_guard<std::mutex> lock(mu);
        installerVersion = version;
        answer = {200, answerJSON(key.envelope(manifestJSON(version, url(version),
                                                            digest.empty() ? sha256Of(installer) : digest,
                                                            size < 0 ? (long long)installer.size() : size)))};
    }
    UpdaterSettings settings(const std::string& version = "1.3.2") const {
        UpdaterSettings s;
        s.dataDir = data.path();
        s.version = version;
        // The extra slashes are deliberate. Tests expect the request target
        // "/api/v1/update?v=1.3.2", so the Updater has to trim them before adding its path.
        s.endpoint = server->base() + "//";
        s.publicKey = key.publicKey();
        // Without this file the server's certificate has no trusted issuer and the handshake
        // fails.
        s.extraCaFile = ca->caFile;
        return s;
    }
    std::string updates() const { return data.file("updates"); }
    std::vector<std::string> updateFiles() const {
        std::vector<std::string> names;
        // With an error code a missing folder gives an empty list instead of an exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(updates(), ec)) names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string log() const { return slurpFile(data.file("test.log")); }

    TempDir data;
    SigningKey key;
    std::string installer;
    std::unique_ptr<UpdateServer> server;
    std::mutex mu;
    std::string installerVersion;
    UpdateServer::Answer answer;
    UpdateServer::Answer installerAnswer{0, ""};  // status 0: serve the installer
    std::shared_future<void> gate;                // when set, the endpoint answers once it is ready
};
TestCa* UpdateFlow::ca = nullptr;

// Either condition alone turns updates off: the first round has a working endpoint but the version
// "dev", the second a release version and no endpoint.
TEST_F(UpdateFlow, DevBuildAndBuildWithoutEndpointNeverAsk) {
    for (const char* version : {"dev", "1.3.2"}) {
        UpdaterSettings s = settings(version);
        if (std::string(version) != "dev") s.endpoint = "";
        Updater u(s);
        EXPECT_FALSE(u.enabled()) << version;
        // Being switched off is not an error, so check returns an empty string and the status
        // stays blank.
        EXPECT_EQ(u.check(), "") << version;
        // Called on the test's own thread: a loop that kept running here would hang the test.
        u.loop();  // returns at once
        auto st = u.status();
        EXPECT_FALSE(st.enabled);
        EXPECT_EQ(st.version, version);
        EXPECT_EQ(st.latest, "");
        EXPECT_EQ(st.error, "");
        EXPECT_FALSE(u.installOnExit());
    }
    EXPECT_TRUE(server->requests().empty());
}

// Follows one installer through its life: downloaded by the first check, recognised by the second,
// found again by a new Updater on the same folder, then superseded by a newer version.
TEST_F(UpdateFlow, NewerVersionIsDownloadedVerifiedAndFoundAgain) {
    Updater u(settings());
    ASSERT_TRUE(u.enabled());
    ASSERT_EQ(u.check(), "");
    auto st = u.status();
    EXPECT_EQ(st.latest, "1.4.0");
    EXPECT_EQ(st.ready, "1.4.0");
    EXPECT_EQ(st.error, "");
    EXPECT_FALSE(st.checking);
    const std::string path = updates() + "/" + kvhost::installerName("1.4.0");
    EXPECT_EQ(slurpFile(path), installer);
    // Exactly one file, so no partial download is left beside the finished one.
    EXPECT_EQ(updateFiles(), std::vector<std::string>{kvhost::installerName("1.4.0")});
    struct stat sb;
    ASSERT_EQ(::stat(updates().c_str(), &sb), 0);
    // The updates folder is open to its owner alone.
    EXPECT_EQ(sb.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0700u);  // the installer can be started
    EXPECT_NE(log().find("update 1.4.0 downloaded"), std::string::npos) << log();

    // What the endpoint was asked, and how.
    auto reqs = server->requests();
    // Two requests in all: the question to the endpoint and the download.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/api/v1/update?v=1.3.2");
    EXPECT_EQ(reqs[1].target, "/dl/" + kvhost::installerName("1.4.0"));
    for (const auto& r : reqs) EXPECT_EQ(r.userAgent, "Kestrelview/1.3.2 (Linux)");

    // The next check finds it in place and downloads nothing.
    ASSERT_EQ(u.check(), "");
    EXPECT_EQ(server->hits("/dl/" + kvhost::installerName("1.4.0")), 1);

    // So does the next run: the installer survives the clean-up and is found
    // again by the first check.
    Updater next(settings());
    // Building an Updater does not announce the file it finds; ready stays empty until a check has
    // compared it with a manifest.
    EXPECT_EQ(next.status().ready, "");
    ASSERT_EQ(next.check(), "");
    EXPECT_EQ(next.status().ready, "1.4.0");
    EXPECT_EQ(server->hits("/dl/" + kvhost::installerName("1.4.0")), 1);

    // A still newer version replaces the ready one.
    publish("1.5.0");
    ASSERT_EQ(next.check(), "");
    EXPECT_EQ(next.status().ready, "1.5.0");
    EXPECT_EQ(next.status().latest, "1.5.0");
}

TEST_F(UpdateFlow, SameOrOlderVersionSetsLatestOnly) {
    for (const char* offered : {"1.3.2", "1.3.2.0", "1.2.9"}) {
        publish(offered);
        Updater u(settings());
        ASSERT_EQ(u.check(), "") << offered;
        auto st = u.status();
        EXPECT_EQ(st.latest, offered);
        EXPECT_EQ(st.ready, "");
        EXPECT_EQ(st.error, "");
    }
    EXPECT_EQ(server->hits("/api/v1/update"), 3);
    EXPECT_EQ(server->requests().size(), 3u);  // no download
    // The folder is not made until there is something to download.
    EXPECT_FALSE(fs::exists(updates()));
}

TEST_F(UpdateFlow, UpperCaseDigestIsAccepted) {
    std::string upper = sha256Of(installer);
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Guards the test itself: a digest made of digits alone would look the same in upper case and
    // prove nothing.
    ASSERT_NE(upper, sha256Of(installer));
    publish("1.4.0", upper);
    Updater u(settings());
    ASSERT_EQ(u.check(), "");
    EXPECT_EQ(u.status().ready, "1.4.0");
    // and the next check recognises the file on disk
    ASSERT_EQ(u.check(), "");
    EXPECT_EQ(server->hits("/dl/" + kvhost::installerName("1.4.0")), 1);
}

// In each row the manifest is valid and signed, and the download is what goes wrong. So latest is
// known afterwards, while ready stays empty and the folder holds no file.
TEST_F(UpdateFlow, BadDownloadsLeaveNothingBehind) {
    struct Case {
        std::string name;
        std::string digest;
        // Off by one in either direction in the first two rows, to show that both a longer and a
        // shorter body than announced are refused.
        long long size;    // -1: the installer's own size
        // The "changed byte" row replaces one '#' with an X: the length still fits and just the
        // digest gives it away.
        std::string body;  // "" : the installer itself
        int status;        // installer answer status
        std::string want;
    } cases[] = {
        // The digest of all but the last byte: only the size tells.
        {"one byte more than size", sha256Of(installer.substr(0, installer.size() - 1)),
         (long long)installer.size() - 1, "", 200, "installer size or checksum does not match"},
        {"one byte less than size", "", (long long)installer.size() + 1, "", 200,
         "installer size or checksum does not match"},
        {"other digest", sha256Of("something else"), -1, "", 200, "installer size or checksum does not match"},
        {"changed byte", "", -1, installer.substr(0, 100) + "X" + installer.substr(101), 200,
         "installer size or checksum does not match"},
        {"not there", "", -1, "", 404, "installer download: HTTP 404"},
        {"server error", "", -1, "", 500, "installer download: HTTP 500"},
        {"redirect", "", -1, "", 302, "installer download: HTTP 302"},
    };
    for (const auto& c : cases) {
        std::string digest = c.digest;
        if (!c.body.empty() && digest.empty()) digest = sha256Of(installer);
        // Called before the lock below, since publish locks mu as well.
        publish("1.4.0", digest, c.size);
        {
            std::lock_guard<std::mutex> lock(mu);
            // Status 0 goes back to serving the installer, which also clears the override left by
            // the row before. A row with a status such as 404 gets its body sent as it is, even
            // when empty.
            installerAnswer = c.status != 200 || !c.body.empty() ? UpdateServer::Answer{c.status, c.body}
                                                                 : UpdateServer::Answer{0, ""};
        }
        Updater u(settings());
        EXPECT_EQ(u.check(), c.want) << c.name;
        auto st = u.status();
        // The text check returned also stays in the status, where the page can read it.
        EXPECT_EQ(st.error, c.want) << c.name;
        EXPECT_EQ(st.latest, "1.4.0") << c.name;
        EXPECT_EQ(st.ready, "") << c.name;
        EXPECT_TRUE(updateFiles().empty()) << c.name << ": " << (updateFiles().empty() ? "" : updateFiles()[0]);
        // With nothing ready there is nothing to start at exit.
        EXPECT_FALSE(u.installOnExit()) << c.name;
        EXPECT_NE(log().find("update: " + c.want), std::string::npos) << c.name;
    }
}

// Here the endpoint's answer is at fault, so the Updater must stop before it asks for the
// installer or creates the updates folder.
TEST_F(UpdateFlow, RefusedManifestsDownloadNothing) {
    SigningKey stranger;
    const std::string sha = sha256Of(installer);
    const long long size = (long long)installer.size();
    // Same machine, port and path as the real address; only the scheme differs.
    std::string http = "http://127.0.0.1:" + std::to_string(server->port()) + "/dl/" + kvhost::installerName("1.4.0");
    // Another name for this machine. Addresses are compared by name, not by where they lead.
    std::string otherHost =
        "https://localhost:" + std::to_string(server->port()) + "/dl/" + kvhost::installerName("1.4.0");
    // The neighbouring port, or 1 when the server sits on 65535, the highest there is.
    std::string otherPort = "https://127.0.0.1:" + std::to_string(server->port() == 65535 ? 1 : server->port() + 1) +
                            "/dl/" + kvhost::installerName("1.4.0");
    // An answer padded inside the object to a given length: cut anywhere,
    // it is no longer JSON.
    const std::string env = key.envelope(manifestJSON("1.4.0", url("1.4.0"), sha, size));
    // Returns an answer of exactly total bytes with a valid manifest inside. total must be larger
    // than head and tail together, or the unsigned subtraction wraps round.
    auto padded = [&env](size_t total) {
        std::string head = "{\"manifest\":\"" + env + "\",\"pad\":\"", tail = "\"}";
        return head + std::string(total - head.size() - tail.size(), 'x') + tail;
    };
    struct Case {
        std::string name;
        UpdateServer::Answer answer;
        std::string want;  // the error starts with this
    };
    // Added one by one: GCC 12 sees the answers of a braced list of these as
    // maybe uninitialised.
    std::vector<Case> cases;
    auto add = [&cases](std::string name, int status, std::string body, std::string want) {
        cases.push_back(Case{std::move(name), UpdateServer::Answer{status, std::move(body)}, std::move(want)});
    };
    add("signed by another key", 200, answerJSON(stranger.envelope(manifestJSON("1.4.0", url("1.4.0"), sha, size))),
        "bad manifest signature");
    add("installer over http", 200, answerJSON(key.envelope(manifestJSON("1.4.0", http, sha, size))),
        "installer address is not on the update server");
    add("installer on another host", 200, answerJSON(key.envelope(manifestJSON("1.4.0", otherHost, sha, size))),
        "installer address is not on the update server");
    add("installer on another port", 200, answerJSON(key.envelope(manifestJSON("1.4.0", otherPort, sha, size))),
        "installer address is not on the update server");
    // The body holds a good manifest, so the refusal has to come from the status.
    add("endpoint fails", 503, answerJSON(key.envelope(manifestJSON("1.4.0", url("1.4.0"), sha, size))),
        "update server: HTTP 503");
    // This and the following rows answer 200 without a usable manifest, and the message still
    // names the status.
    add("not json", 200, "<html>hello</html>", "update server: HTTP 200");
    add("no manifest", 200, "{\"other\":\"x\"}", "update server: HTTP 200");
    add("empty manifest", 200, "{\"manifest\":\"\"}", "update server: HTTP 200");
    add("manifest not text", 200, "{\"manifest\":5}", "update server: HTTP 200");
    // One byte over 64 * 1024 = 65536. The manifest inside is good, so length alone makes the
    // difference.
    add("answer over 64 KiB", 200, padded(65537), "update server: HTTP 200");
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> lock(mu);
            answer = c.answer;
        }
        Updater u(settings());
        std::string err = u.check();
        // Compares the beginning, as a message may go on with details after the expected words.
        EXPECT_EQ(err.substr(0, c.want.size()), c.want) << c.name << ": " << err;
        EXPECT_EQ(u.status().error, err) << c.name;
        EXPECT_EQ(u.status().ready, "") << c.name;
    }
    EXPECT_EQ(server->hits("/dl/" + kvhost::installerName("1.4.0")), 0);
    EXPECT_FALSE(fs::exists(updates()));

    // An answer of exactly 64 KiB is read whole, and a good check clears
    // the error of the last one.
    Updater u(settings());
    // The endpoint still gives the last row's oversized answer, so this check fails and leaves an
    // error for the next one to clear.
    EXPECT_NE(u.check(), "");
    {
        std::lock_guard<std::mutex> lock(mu);
        // The same padded answer at exactly the limit.
        answer = {200, padded(65536)};
    }
    EXPECT_EQ(u.check(), "");
    EXPECT_EQ(u.status().error, "");
    EXPECT_EQ(u.status().ready, "1.4.0");
}

TEST_F(UpdateFlow, UntrustedOrAbsentServerIsAnError) {
    // Without the test CA the server's certificate is not trusted.
    UpdaterSettings s = settings();
    // Everything else stays as in the passing tests, so the missing CA is the one cause of the
    // failure.
    s.extraCaFile.clear();
    Updater untrusted(s);
    std::string err = untrusted.check();
    EXPECT_NE(err.find("tls handshake"), std::string::npos) << err;
    EXPECT_EQ(untrusted.status().error, err);
    // The server counts a request after the handshake, so zero means the client broke off before
    // sending anything.
    EXPECT_EQ(server->hits("/api/v1/update"), 0);

    // A certificate for 127.0.0.1 does not serve another name of it.
    s = settings();
    s.endpoint = "https://localhost:" + std::to_string(server->port());
    Updater wrongName(s);
    err = wrongName.check();
    EXPECT_NE(err.find("tls handshake"), std::string::npos) << err;
    EXPECT_EQ(server->hits("/api/v1/update"), 0);

    // Nobody listening.
    s = settings();
    // Stopped after settings() was called, because that reads the port from the server.
    server.reset();
    Updater gone(s);
    err = gone.check();
    EXPECT_NE(err.find("connect"), std::string::npos) << err;
    EXPECT_EQ(gone.status().error, err);
}

// The gate holds the endpoint's answer back, so the check can end only by its own limit.
TEST_F(UpdateFlow, StalledEndpointEndsAtTheTimeLimit) {
    std::promise<void> release;
    {
        std::lock_guard<std::mutex> lock(mu);
        gate = release.get_future().share();
    }
    UpdaterSettings s = settings();
    // Far below the 30 seconds the handler would wait, so the Updater gives up first.
    s.exchangeLimit = std::chrono::milliseconds(500);
    Updater u(s);
    std::string err = u.check();
    // Released before the expectations, so the server thread can finish and the server's
    // destructor does not sit out the rest of the wait.
    release.set_value();
    EXPECT_NE(err.find("time limit reached"), std::string::npos) << err;
    EXPECT_EQ(u.status().error, err);
    // A check that fails must clear the flag too, or later checks would be taken for duplicates.
    EXPECT_FALSE(u.status().checking);
    // The request did arrive: it is counted before the handler starts to wait.
    EXPECT_EQ(server->hits("/api/v1/update"), 1);
}

TEST_F(UpdateFlow, CleanupAtStartKeepsOnlyNewerInstallers) {
    fs::create_directories(updates());
    for (const char* name :
         {"Kestrelview-Setup-1.3.2.run", "Kestrelview-Setup-1.3.1.run", "Kestrelview-Setup-1.4.0.run",
          "Kestrelview-Setup-1.4.0.run.part", "Kestrelview-Setup-1.3.2.exe", "other.part", "notes.txt", "2.0",
          "Kestrelview-Setup-1.10.run"})
        writeFile(updates() + "/" + name, "x");
    // The clean-up happens in the constructor; no check is made in this test.
    Updater u(settings());
    // The running version is 1.3.2. Gone are that version, the older one, partial files, the .exe
    // and notes.txt. "2.0" stays, as it reads as a newer version, and so does 1.10, because 10 is
    // more than 3. The list is in text order, which puts 1.10 before 1.4.0.
    EXPECT_EQ(updateFiles(),
              (std::vector<std::string>{"2.0", "Kestrelview-Setup-1.10.run", "Kestrelview-Setup-1.4.0.run"}));
    EXPECT_TRUE(server->requests().empty());  // the clean-up asks nobody

    // A missing folder is nothing to do.
    TempDir empty;
    UpdaterSettings s = settings();
    s.dataDir = empty.path();
    Updater none(s);
    // The clean-up must not create the folder it looks for.
    EXPECT_FALSE(fs::exists(empty.file("updates")));
}

// A small HTTP client for the route.
std::string post(const std::string& hostPort, const std::string& method) {
    namespace net = boost::asio;
    namespace http = boost::beast::http;
    net::io_context ioc;
    net::ip::tcp::resolver resolver(ioc);
    boost::beast::tcp_stream stream(ioc);
    // The last colon separates the port from the address.
    size_t colon = hostPort.rfind(':');
    stream.connect(resolver.resolve(hostPort.substr(0, colon), hostPort.substr(colon + 1)));
    // Any method other than "POST" is sent as a GET.
    http::request<http::string_body> req{method == "POST" ? http::verb::post : http::verb::get, "/api/update", 11};
    req.set(http::field::host, hostPort);
    // Gives the empty POST a Content-Length of 0, so the server need not wait for a body.
    req.prepare_payload();
    http::write(stream, req);
    boost::beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(stream, buf, res);
    // Status, content type and body are joined into one string, so a test can compare the whole
    // answer at once.
    return std::to_string(res.result_int()) + " " + std::string(res[http::field::content_type]) + " " + res.body();
}

// Holds the first check open at the endpoint and shows that a second POST and a direct check()
// neither wait for it nor ask the endpoint again.
TEST_F(UpdateFlow, TwoPostsAtOnceRunOneCheck) {
    Updater u(settings());
    kvhost::HttpServer http([&u](kvhost::HttpRequest& req, kvhost::HttpResponse& res) { u.handle(req, res); });
    std::string err;
    // Port 0 lets the system choose; http.address() then gives the real one.
    ASSERT_TRUE(http.listen("127.0.0.1:0", err)) << err;
    // serve blocks until shutdown, so it needs a thread of its own.
    std::thread serving([&http] { http.serve(); });

    EXPECT_EQ(post(http.address(), "GET"),
              "200 application/json {\"checking\":false,\"enabled\":true,\"error\":\"\",\"latest\":\"\",\"ready\":\"\","
              "\"version\":\"1.3.2\"}\n");
    EXPECT_EQ(server->hits("/api/v1/update"), 0);  // a GET only reads the status

    std::promise<void> release;
    {
        std::lock_guard<std::mutex> lock(mu);
        // Set after the GET above and before the first POST, so that POST is sure to meet the
        // gate.
        gate = release.get_future().share();
    }
    // The POST returns when its check is over, so it runs in the background. Without launch::async
    // it might be deferred until first.get(), and the wait below would time out.
    auto first = std::async(std::launch::async, [&] { return post(http.address(), "POST"); });
    // Waits until the first check has reached the endpoint; otherwise the second POST might be the
    // one that starts the check.
    ASSERT_TRUE(server->waitForHits("/api/v1/update", 1, std::chrono::seconds(30)));
    // The first check now waits on the endpoint: the second POST returns at once.
    EXPECT_EQ(post(http.address(), "POST"),
              "200 application/json {\"checking\":true,\"enabled\":true,\"error\":\"\",\"latest\":\"\",\"ready\":\"\","
              "\"version\":\"1.3.2\"}\n");
    // Finding a check under way is not an error, so the result is empty.
    EXPECT_EQ(u.check(), "");  // so does a scheduled check
    release.set_value();
    // The first POST answers after its check, so its body already shows the version as ready.
    EXPECT_EQ(first.get(),
              "200 application/json {\"checking\":false,\"enabled\":true,\"error\":\"\",\"latest\":\"1.4.0\",\"ready\":"
              "\"1.4.0\",\"version\":\"1.3.2\"}\n");
    {
        std::lock_guard<std::mutex> lock(mu);
        gate = {};
    }
    // One question and one download for two POSTs and a direct check.
    EXPECT_EQ(server->hits("/api/v1/update"), 1);
    EXPECT_EQ(server->hits("/dl/" + kvhost::installerName("1.4.0")), 1);
    // Makes serve return so that the thread can be joined; both must happen before u, which the
    // route refers to, is destroyed.
    http.shutdown(std::chrono::seconds(3));
    serving.join();
}

TEST_F(UpdateFlow, ScheduleChecksAfterTheFirstDelay) {
    UpdaterSettings s = settings();
    s.firstDelay = std::chrono::milliseconds(50);
    s.period = std::chrono::milliseconds(50);
    Updater u(s);
    u.startLoop();
    // The first hit comes from firstDelay; the second shows that the loop goes on with period.
    EXPECT_TRUE(server->waitForHits("/api/v1/update", 2, std::chrono::seconds(30)));
    // Polled, because a hit is counted before the answer is sent and the download comes later
    // still.
    EXPECT_TRUE(waitFor([&] { return u.status().ready == "1.4.0"; }, std::chrono::seconds(30)));
}

TEST_F(UpdateFlow, ReadyInstallerStartsDetachedAtExit) {
    TempDir marks;
    const std::string ran = marks.file("ran");
    // The script records its session id (field 6 of /proc/PID/stat), its parent and its arguments,
    // one per line. It writes to a temporary name and renames it, so the test does not read a
    // half-written file.
    installer =
        "#!/bin/sh\n"
        "{ awk '{print $6}' /proc/$$/stat; echo \"$PPID\"; echo \"$@\"; } > '" +
        ran +
        ".tmp'\n"
        "mv '" +
        ran + ".tmp' '" + ran + "'\n";
    // SetUp published the digest and size of the default installer, so the manifest must be made
    // again for this one.
    publish("1.4.0");
    Updater u(settings());
    EXPECT_FALSE(u.installOnExit());  // nothing ready yet
    ASSERT_EQ(u.check(), "");
    ASSERT_TRUE(u.installOnExit());
    // installOnExit does not wait for the installer to finish, so its mark is polled for.
    ASSERT_TRUE(waitFor([&] { return fs::exists(ran); }, std::chrono::seconds(30)));
    // The lines come in the order the script printed them.
    std::istringstream lines(slurpFile(ran));
    std::string sid, ppid, args;
    std::getline(lines, sid);
    std::getline(lines, ppid);
    std::getline(lines, args);
    EXPECT_EQ(args, "--silent");
    EXPECT_NE(sid, std::to_string(::getsid(0)));  // a session of its own
    EXPECT_NE(ppid, std::to_string(::getpid()));  // not our child
    EXPECT_NE(log().find("update 1.4.0: installer started"), std::string::npos) << log();
}

TEST_F(UpdateFlow, InstallerGoneOrChangedIsNotStarted) {
    Updater u(settings());
    ASSERT_EQ(u.check(), "");
    const std::string path = updates() + "/" + kvhost::installerName("1.4.0");
    // Changed on disk after it was checked.
    writeFile(path, installer + "echo more\n");
    // The file is checked again at exit. The added line changes both size and digest, so the
    // earlier success no longer counts.
    EXPECT_FALSE(u.installOnExit());
    EXPECT_NE(log().find("update 1.4.0: installer changed since it was checked; not started"), std::string::npos);
    // Gone.
    fs::remove(path);
    EXPECT_FALSE(u.installOnExit());
    // Looks at the whole log, so it covers both attempts.
    EXPECT_EQ(log().find("installer started"), std::string::npos);
}

// The failure to run the program has to come back to the caller as the system's error text, even
// though the new process would be detached.
TEST(StartDetached, MissingProgramIsAnError) {
    std::string err = kvhost::startDetached("/nonexistent/installer", {"--silent"});
    EXPECT_NE(err.find("No such file"), std::string::npos) << err;
}

}  // namespace
