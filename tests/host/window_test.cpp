// Browser app mode with a stand-in browser, where the program's own window
// cannot be made (no WebKitGTK at run time, no display): the token stays off
// the browser's command line, the program ends once the page has been gone
// for 10 s, and a window that cannot be shown is never silent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// A display no X server listens on, so even the program's own window
// cannot be opened there.
constexpr const char* kNoDisplay = ":7919";

std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// Polls until ready() holds or the limit passes; the last answer of ready().
bool waitFor(const std::function<bool()>& ready, std::chrono::seconds limit) {
    auto until = Clock::now() + limit;
    while (!ready()) {
        if (Clock::now() >= until) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool waitExit(pid_t pid, int& status, std::chrono::seconds limit) {
    return waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
}

// One desktop start of the real program in a private home: a stand-in
// browser named chromium in a folder of its own on PATH, and the program's
// standard output and error in files.
class DesktopRun {
public:
    // browser: the stand-in's script; empty for a PATH with no browser on it.
    explicit DesktopRun(const std::string& browser) {
        char tmpl[] = "/tmp/kvwin-XXXXXX";
        base = ::mkdtemp(tmpl);
        bin = base + "/bin";
        data = base + "/Kestrelview";
        ::mkdir(bin.c_str(), 0755);
        ::mkdir(data.c_str(), 0700);
        if (!browser.empty()) {
            std::ofstream(bin + "/chromium") << browser;
            ::chmod((bin + "/chromium").c_str(), 0755);
        }
        systemPath = !browser.empty();
    }
    ~DesktopRun() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int st;
            ::waitpid(pid, &st, 0);
        }
        (void)!std::system(("rm -rf '" + base + "'").c_str());
    }

    // By default the machine has no WebKitGTK: the window module is missing.
    bool start(std::vector<std::string> flags = {}, bool withModule = false) {
        std::vector<std::string> env = {"PATH=" + bin + (systemPath ? ":/usr/bin:/bin" : ""),
                                        "XDG_CACHE_HOME=" + base, "DISPLAY=" + std::string(kNoDisplay), "HOME=" + base,
                                        "KESTRELVIEW_DECODER=" + kvtest::binDir() + "/fake_dddparser"};
        if (!withModule) env.push_back("KESTRELVIEW_WINDOW_MODULE=" + base + "/no-such-module.so");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = kvtest::binDir() + "/kestrelview";
        std::vector<std::string> args = {exe};
        args.insert(args.end(), flags.begin(), flags.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (base + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, (base + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int rc = ::posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) pid = -1;
        return rc == 0;
    }

    // The first line the program printed, once it is complete.
    std::string firstLine(std::chrono::seconds limit) const {
        std::string out;
        waitFor([&] { return (out = slurp(base + "/stdout")).find('\n') != std::string::npos; }, limit);
        size_t nl = out.find('\n');
        return nl == std::string::npos ? "" : out.substr(0, nl);
    }
    std::string log() const { return slurp(data + "/kestrelview.log"); }

    std::string base, bin, data;
    bool systemPath = true;
    pid_t pid = -1;
};

// The address printed or forwarded to: host:port and the token.
struct Address {
    std::string hostPort, token;
};
Address parseAddress(const std::string& url) {
    Address a;
    size_t slash = url.find("/?t=");
    if (url.rfind("http://", 0) != 0 || slash == std::string::npos) return a;
    a.hostPort = url.substr(7, slash - 7);
    a.token = url.substr(slash + 4);
    return a;
}

std::string get(const Address& a, const std::string& target, bool withCookie) {
    kvtest::RawClient client(a.hostPort);
    return client.exchange("GET " + target + " HTTP/1.1\r\nHost: " + a.hostPort + "\r\nConnection: close\r\n" +
                               (withCookie ? "Cookie: kv=" + a.token + "\r\n" : std::string()) + "\r\n",
                           "\r\n\r\n", 5000);
}

}  // namespace

TEST(AppWindow, TokenOffCommandLineAndEndAfterPageLeaves) {
    // The stand-in records its arguments and the page it was given, marks
    // when it is done, so nothing is read half written, and then stays
    // until the page has been taken away, as a browser showing it would.
    DesktopRun run("#!/bin/sh\n"
                   "d=$(dirname \"$0\")/..\n"
                   "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                   "for a in \"$@\"; do case \"$a\" in --app=file://*) p=\"${a#--app=file://}\"; cp \"$p\" \"$d/page\"; "
                   "stat -c %a \"$p\" > \"$d/mode\";; esac; done\n"
                   "ls -l /proc/$$/fd > \"$d/fds\"\n"
                   ": > \"$d/done\"\n"
                   "i=0; while [ -e \"$p\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n");
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return exists(run.base + "/done"); }, std::chrono::seconds(30))) << run.log();

    // The browser got a file, not the address with the token.
    std::string page = slurp(run.base + "/page");
    std::string args = slurp(run.base + "/args");
    size_t at = page.find("url=http://");
    ASSERT_NE(at, std::string::npos) << page;
    std::string url = page.substr(at + 4, page.find('"', at) - at - 4);
    Address addr = parseAddress(url);
    EXPECT_EQ(addr.token.size(), 32u) << url;
    EXPECT_EQ(args.find(addr.token), std::string::npos);
    EXPECT_NE(args.find("--app=file://" + run.data + "/open.html\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--user-data-dir=" + run.data + "/webview-edge\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--no-first-run\n--no-default-browser-check\n--disable-features=Translate\n--window-size=1400,900"),
              std::string::npos)
        << args;
    EXPECT_EQ(slurp(run.base + "/mode"), "600\n");
    // Nothing of the server's reaches the browser: neither its listener nor
    // any connection (a browser left running would keep the port open).
    std::string fds = slurp(run.base + "/fds");
    EXPECT_NE(fds.find(" 0 -> "), std::string::npos) << fds;
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    EXPECT_EQ(slurp(run.base + "/stdout"), "");  // the browser started: nothing to open by hand
    EXPECT_NE(run.log().find("WebKitGTK window not available (" + run.base + "/no-such-module.so: cannot open shared object "
                             "file: No such file or directory); using the browser"),
              std::string::npos)
        << run.log();

    // The page connects its liveness stream, then goes away.
    auto closedAt = Clock::now();
    {
        kvtest::RawClient client(addr.hostPort);
        std::string got = client.exchange("GET /api/alive HTTP/1.1\r\nHost: " + addr.hostPort + "\r\nCookie: kv=" + addr.token + "\r\n\r\n",
                                          ": connected\n\n", 5000);
        ASSERT_NE(got.find(": connected"), std::string::npos) << got;
        // The redirect page is removed once the page has connected.
        EXPECT_TRUE(waitFor([&] { return !exists(run.data + "/open.html"); }, std::chrono::seconds(5)));
        closedAt = Clock::now();
    }
    int status = 0;
    bool exited = waitExit(run.pid, status, std::chrono::seconds(25));
    auto after = Clock::now() - closedAt;
    ASSERT_TRUE(exited);
    run.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(after, std::chrono::seconds(10));
    EXPECT_LT(after, std::chrono::seconds(15));
    EXPECT_NE(run.log().find("Kestrelview closed"), std::string::npos);
}

TEST(AppWindow, WithoutAWindowTheAddressIsPrintedAndServed) {
    struct Case {
        const char* name;
        std::string browser;             // the stand-in's script
        std::vector<std::string> flags;
        std::string logged;              // a line the log must hold; "" for none
        bool pageGone;                   // the redirect page is gone once the address is out
    };
    const Case cases[] = {
        {"the browser cannot be started", "#!/no/such/interpreter\n", {},
         "window: start %BIN%/chromium: No such file or directory; the address is on standard output", true},
        // A browser that is already running with the profile takes the page
        // over and its new process ends at once: the page stays for it.
        {"the browser ends before the page connects", "#!/bin/sh\nexit 3\n", {},
         "window: the browser ended before the page connected (exit status 3); the address is on standard output",
         false},
        {"no window asked for", "#!/bin/sh\nexit 0\n", {"-no-window"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopRun run(c.browser);
        // A killed run left its redirect page behind.
        std::ofstream(run.data + "/open.html") << "stale";
        ASSERT_TRUE(run.start(c.flags));
        std::string line = run.firstLine(std::chrono::seconds(30));
        Address addr = parseAddress(line);
        ASSERT_EQ(addr.token.size(), 32u) << line << "\n" << run.log();
        if (c.pageGone) {
            EXPECT_FALSE(exists(run.data + "/open.html"));
        } else {
            EXPECT_NE(slurp(run.data + "/open.html"), "stale");
        }
        std::string logged = c.logged;
        if (size_t at = logged.find("%BIN%"); at != std::string::npos) logged.replace(at, 5, run.bin);
        std::string log = run.log();
        if (!logged.empty()) {
            EXPECT_NE(log.find(logged), std::string::npos) << log;
        }
        EXPECT_EQ(log.find(addr.token), std::string::npos) << "the token is never logged";
        EXPECT_EQ(slurp(run.base + "/stdout"), line + "\n") << "one line only";

        // The program keeps serving that address.
        std::string redirect = get(addr, "/?t=" + addr.token, false);
        EXPECT_EQ(redirect.rfind("HTTP/1.1 302", 0), 0u) << redirect;
        std::string health = get(addr, "/api/health", true);
        EXPECT_EQ(health.rfind("HTTP/1.1 200", 0), 0u) << health;
        int status;
        EXPECT_EQ(::waitpid(run.pid, &status, WNOHANG), 0) << "still running";
    }
}

TEST(AppWindow, NoBrowserAtAllIsFatal) {
    DesktopRun run("");
    ASSERT_TRUE(run.start());
    int status = 0;
    ASSERT_TRUE(waitExit(run.pid, status, std::chrono::seconds(30)));
    run.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(slurp(run.base + "/stdout"), "");
    // It names the browsers it looked for.
    const std::string why = "Не е намерен браузър (chromium, google-chrome или microsoft-edge)";
    EXPECT_NE(slurp(run.base + "/stderr").find("Kestrelview: Не може да се отвори прозорецът на програмата: " + why),
              std::string::npos)
        << slurp(run.base + "/stderr");
    EXPECT_NE(run.log().find("window: " + why), std::string::npos) << run.log();
}

TEST(AppWindow, WithoutADisplayTheOwnWindowGivesWayToTheBrowser) {
    if (!exists(kvtest::binDir() + "/kestrelview-gtk.so")) GTEST_SKIP() << "built without the native window";
    DesktopRun run("#!/bin/sh\n: > \"$(dirname \"$0\")/../started\"\n");
    ASSERT_TRUE(run.start({}, true));
    ASSERT_TRUE(waitFor([&] { return exists(run.base + "/started"); }, std::chrono::seconds(30))) << run.log();
    EXPECT_NE(run.log().find("WebKitGTK window could not be made (GTK cannot open the display); using the browser"),
              std::string::npos)
        << run.log();
    int status;
    EXPECT_EQ(::waitpid(run.pid, &status, WNOHANG), 0) << "still running";
}
