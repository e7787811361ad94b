// Browser app mode: the token stays off the browser's command line, and the
// program ends once the page has been gone for 10 s.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"

extern char** environ;

namespace {

std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool waitExit(pid_t pid, int& status, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST(AppWindow, TokenOffCommandLineAndEndAfterPageLeaves) {
    char tmpl[] = "/tmp/kvwin-XXXXXX";
    std::string base = ::mkdtemp(tmpl);
    std::string fakeBin = base + "/bin";
    ::mkdir(fakeBin.c_str(), 0755);
    // A stand-in browser: records its arguments and the page it was given.
    std::string script = fakeBin + "/chromium";
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > " + base + "/args\n"
                             "for a in \"$@\"; do case \"$a\" in --app=file://*) cp \"${a#--app=file://}\" " + base +
                                 "/page; stat -c %a \"${a#--app=file://}\" > " + base + "/mode;; esac; done\n";
    ::chmod(script.c_str(), 0755);

    std::vector<std::string> env = {"PATH=" + fakeBin + ":/usr/bin:/bin", "XDG_CACHE_HOME=" + base, "DISPLAY=:99",
                                    "HOME=" + base};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = kvtest::binDir() + "/kestrelview";
    char* argv[] = {exe.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The browser got a file, not the address with the token.
    std::string page;
    for (int i = 0; i < 100 && page.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        page = slurp(base + "/page");
    }
    std::string args = slurp(base + "/args");
    ASSERT_FALSE(page.empty()) << args;
    size_t at = page.find("url=http://");
    ASSERT_NE(at, std::string::npos) << page;
    std::string url = page.substr(at + 4, page.find('"', at) - at - 4);
    std::string token = url.substr(url.find("?t=") + 3);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(args.find(token), std::string::npos);
    EXPECT_NE(args.find("--user-data-dir=" + base + "/Kestrelview/webview-edge\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--no-first-run\n--no-default-browser-check\n--disable-features=Translate\n--window-size=1400,900"),
              std::string::npos)
        << args;
    EXPECT_EQ(slurp(base + "/mode"), "600\n");

    // The page connects its liveness stream, then goes away.
    std::string hostPort = url.substr(7, url.find('/', 7) - 7);
    auto closedAt = std::chrono::steady_clock::now();
    {
        kvtest::RawClient client(hostPort);
        std::string got = client.exchange("GET /api/alive HTTP/1.1\r\nHost: x\r\nCookie: kv=" + token + "\r\n\r\n",
                                          ": connected\n\n", 3000);
        ASSERT_NE(got.find(": connected"), std::string::npos) << got;
        // The redirect page is removed once the page has connected.
        bool removed = false;
        for (int i = 0; i < 40 && !removed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            removed = ::access((base + "/Kestrelview/open.html").c_str(), F_OK) != 0;
        }
        EXPECT_TRUE(removed);
        closedAt = std::chrono::steady_clock::now();
    }
    int status = 0;
    bool exited = waitExit(pid, status, std::chrono::seconds(20));
    auto after = std::chrono::steady_clock::now() - closedAt;
    if (!exited) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(after, std::chrono::seconds(10));
    EXPECT_LT(after, std::chrono::seconds(15));
    EXPECT_NE(slurp(base + "/Kestrelview/kestrelview.log").find("Kestrelview closed"), std::string::npos);
    (void)!std::system(("rm -rf '" + base + "'").c_str());
}
