// "/api/update" and the updates of the real program. The ordinary build has
// no update endpoint: updates are off. A second build of the same program
// (kestrelview_updtest) asks a test endpoint on 127.0.0.1 and trusts the
// key made for this build tree: it finds, downloads and checks a newer
// version and starts its installer once the page has gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "harness.h"
#include "update_fixture.h"

extern char** environ;

using namespace kvtest;

namespace {

const std::string kOff =
    "{\"checking\":false,\"enabled\":false,\"error\":\"\",\"latest\":\"\",\"ready\":\"\",\"version\":\"1.3.2\"}\n";

TEST(UpdateRoute, BuildWithoutEndpointReportsUpdatesOff) {
    Host host;
    ASSERT_TRUE(host.ok());
    for (const char* method : {"GET", "POST", "PUT"}) {
        auto r = host.request(method, "/api/update", "", {});
        EXPECT_EQ(r.status, 200) << method;
        EXPECT_EQ(r.header("content-type"), "application/json") << method;
        EXPECT_EQ(r.body, kOff) << method;
    }
    // Behind the front door like every route.
    EXPECT_EQ(host.get("/api/update", false).status, 403);
    EXPECT_EQ(host.readLog().find("update"), std::string::npos) << host.readLog();
}

bool waitExit(pid_t pid, int& status, std::chrono::seconds limit) {
    return waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
}

// The body of an answer read by RawClient.
std::string bodyOf(const std::string& reply) {
    size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? "" : reply.substr(at + 4);
}

TEST(UpdateRoute, RealProgramInstallsANewerVersionAtExit) {
    TestCa ca;
    SigningKey key(KV_TEST_UPDATE_KEY);
    TempDir base;
    const std::string marker = base.file("installer-ran");
    const std::string installer =
        "#!/bin/sh\necho \"$@\" > '" + marker + ".tmp'\nmv '" + marker + ".tmp' '" + marker + "'\n";
    const std::string endpoint = "https://127.0.0.1:" + std::to_string(KV_TEST_UPDATE_PORT);
    const std::string dl = "/dl/Kestrelview-Setup-1.4.0.run";
    const std::string answer = answerJSON(
        key.envelope(manifestJSON("1.4.0", endpoint + dl, sha256Of(installer), (long long)installer.size())));
    std::unique_ptr<UpdateServer> server;
    try {
        server = std::make_unique<UpdateServer>(
            ca,
            [&](const UpdateServer::Request& r) {
                if (r.target.rfind("/api/v1/update?", 0) == 0) return UpdateServer::Answer{200, answer};
                if (r.target == dl) return UpdateServer::Answer{200, installer};
                return UpdateServer::Answer{404, ""};
            },
            KV_TEST_UPDATE_PORT);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "the test endpoint's port " << KV_TEST_UPDATE_PORT << " is taken: " << e.what();
    }

    // Left over from earlier runs: an installer of the running version and a
    // partial download.
    const std::string updates = base.file("Kestrelview/updates");
    std::filesystem::create_directories(updates);
    writeFile(updates + "/Kestrelview-Setup-1.3.2.run", "old");
    writeFile(updates + "/Kestrelview-Setup-1.4.0.run.part", "partial");

    // A stand-in browser that hands over the page it was given and ends.
    const std::string fakeBin = base.file("bin");
    ::mkdir(fakeBin.c_str(), 0755);
    writeFile(fakeBin + "/chromium",
              "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --app=file://*) cp \"${a#--app=file://}\" " +
                  base.file("page") + ";; esac; done\n");
    ::chmod((fakeBin + "/chromium").c_str(), 0755);
    std::vector<std::string> env = {"PATH=" + fakeBin + ":/usr/bin:/bin", "XDG_CACHE_HOME=" + base.path(),
                                    "DISPLAY=:99", "HOME=" + base.path(), "KESTRELVIEW_UPDATE_CA=" + ca.caFile};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = binDir() + "/kestrelview_updtest";
    char* argv[] = {exe.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    struct Reap {
        pid_t pid;
        bool done = false;
        ~Reap() {
            if (!done) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
        }
    } reap{pid};

    std::string page;
    ASSERT_TRUE(waitFor([&] { return !(page = slurpFile(base.file("page"))).empty(); }, std::chrono::seconds(30)));
    size_t at = page.find("url=http://");
    ASSERT_NE(at, std::string::npos) << page;
    std::string url = page.substr(at + 4, page.find('"', at) - at - 4);
    std::string token = url.substr(url.find("?t=") + 3);
    std::string hostPort = url.substr(7, url.find('/', 7) - 7);
    // The clean-up ran before the window opened.
    EXPECT_FALSE(std::filesystem::exists(updates + "/Kestrelview-Setup-1.3.2.run"));
    EXPECT_FALSE(std::filesystem::exists(updates + "/Kestrelview-Setup-1.4.0.run.part"));

    {
        // The page stays while the update dialog asks for a check.
        RawClient alive(hostPort);
        ASSERT_NE(alive
                      .exchange("GET /api/alive HTTP/1.1\r\nHost: " + hostPort + "\r\nCookie: kv=" + token + "\r\n\r\n",
                                ": connected\n\n", 5000)
                      .find(": connected"),
                  std::string::npos);
        RawClient page(hostPort);
        std::string reply = page.exchange(
            "POST /api/update HTTP/1.1\r\nHost: " + hostPort + "\r\nCookie: kv=" + token + "\r\nContent-Length: 0\r\n\r\n", "}\n",
            60000);
        EXPECT_EQ(bodyOf(reply),
                  "{\"checking\":false,\"enabled\":true,\"error\":\"\",\"latest\":\"1.4.0\",\"ready\":\"1.4.0\","
                  "\"version\":\"1.3.2\"}\n")
            << reply;
    }
    EXPECT_EQ(slurpFile(updates + "/Kestrelview-Setup-1.4.0.run"), installer);
    EXPECT_FALSE(std::filesystem::exists(marker));  // nothing runs before the end

    // The page has gone: the program ends and starts the installer.
    int status = 0;
    ASSERT_TRUE(waitExit(pid, status, std::chrono::seconds(40)));
    reap.done = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(30)));
    EXPECT_EQ(slurpFile(marker), "--silent\n");
    std::string log = slurpFile(base.file("Kestrelview/kestrelview.log"));
    EXPECT_NE(log.find("update 1.4.0 downloaded"), std::string::npos) << log;
    size_t started = log.find("update 1.4.0: installer started"), closed = log.find("Kestrelview closed");
    ASSERT_NE(started, std::string::npos) << log;
    EXPECT_LT(started, closed) << log;

    auto reqs = server->requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/api/v1/update?v=1.3.2");
    EXPECT_EQ(reqs[1].target, dl);
    for (const auto& r : reqs) EXPECT_EQ(r.userAgent, "Kestrelview/1.3.2 (Linux)");
}

}  // namespace
