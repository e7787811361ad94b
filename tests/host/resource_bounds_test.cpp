// What a local process can do to the real executable without the token, and
// what a decoder can do to it: floods of idle connections, stalled bodies,
// decoders that leave children behind, flood their output or crash, and a
// data folder that someone else has prepared.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "harness.h"

using kvtest::Host;
using kvtest::RawClient;
using kvtest::Reply;
using Clock = std::chrono::steady_clock;

namespace {

std::string detail(const Reply& r) { return kvtest::errorDetail(r); }

std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A scratch folder, removed with everything in it.
struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[] = "/tmp/kvbounds-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Scratch() { (void)!std::system(("rm -rf '" + dir + "'").c_str()); }
    // An executable shell script in the folder.
    std::string script(const std::string& name, const std::string& body) const {
        std::string p = dir + "/" + name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        ::chmod(p.c_str(), 0755);
        return p;
    }
};

// Alive and not a zombie.
bool running(pid_t pid) {
    std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    if (!std::getline(st, s)) return false;
    size_t close = s.rfind(')');
    return close != std::string::npos && close + 2 < s.size() && s[close + 2] != 'Z';
}

bool exited(pid_t pid) {
    int st;
    return ::waitpid(pid, &st, WNOHANG) == pid;
}

std::string request(const Host& host, const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: " + host.hostPort() + "\r\nCookie: kv=" + host.token() + "\r\n" +
           extra + "\r\n";
}

// The kestrelview started under it inherits this descriptor limit.
struct LowerDescriptorLimit {
    rlimit saved{};
    explicit LowerDescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit low = saved;
        low.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~LowerDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
};

}  // namespace

TEST(Connections, AFloodOfIdleConnectionsNeitherStopsNorShutsOutThePage) {
    std::unique_ptr<Host> host;
    {
        LowerDescriptorLimit low(256);
        host = std::make_unique<Host>();
    }
    ASSERT_TRUE(host->ok());
    // Far more idle connections than descriptors: each costs the server
    // several, none sends a byte.
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 400; ++i) flood.push_back(std::make_unique<RawClient>(host->hostPort()));
    // Meanwhile the page still gets its answers.
    for (int i = 0; i < 3; ++i) {
        RawClient page(host->hostPort());
        std::string got = page.exchange(request(*host, "/api/health", "Connection: close\r\n"), "{\"ok\":true}", 10000);
        EXPECT_NE(got.find("HTTP/1.1 200 OK"), std::string::npos) << got;
    }
    EXPECT_FALSE(exited(host->pid())) << "the server died under the flood";
    // The server closes the idle connections to make room: most of the
    // flood finds its connection gone. Connections still waiting in the
    // listen queue are closed only once the server has taken them, which on
    // a loaded machine takes a while: look again until then.
    size_t closed = 0;
    for (auto until = Clock::now() + std::chrono::seconds(30); closed <= 300 && Clock::now() < until;) {
        closed = 0;
        for (auto& c : flood) {
            if (!c->closed()) c->exchange("", "\n", 1);
            if (c->closed()) ++closed;
        }
        if (closed <= 300) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(closed, 300u);
    flood.clear();
    Reply after = host->get("/api/health");
    EXPECT_EQ(after.status, 200);
}

TEST(Connections, AStalledBodyIsCutAndAForbiddenOneIsNotRead) {
    // A header that promises 20 MB, then nothing more.
    auto stalled = [](const Host& host, bool cookie) {
        return "POST /api/parse HTTP/1.1\r\nHost: " + host.hostPort() + "\r\n" +
               (cookie ? "Cookie: kv=" + host.token() + "\r\n" : std::string()) +
               "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 20000000\r\n\r\n--b\r\n";
    };
    {
        Host host({"KESTRELVIEW_BODY_IDLE_MS=500"});
        ASSERT_TRUE(host.ok());
        RawClient c(host.hostPort());
        auto t0 = Clock::now();
        c.exchange(stalled(host, true), "\x01never", 20000);
        EXPECT_TRUE(c.closed()) << "the stalled upload still holds its connection after 20 s";
        std::printf("stalled body cut after %.1f s (limit 0.5 s)\n",
                    std::chrono::duration<double>(Clock::now() - t0).count());
        EXPECT_EQ(host.get("/api/health").status, 200);
    }
    {
        Host host;  // the usual 30 s body limit
        ASSERT_TRUE(host.ok());
        RawClient c(host.hostPort());
        std::string got = c.exchange(stalled(host, false), "\x01never", 10000);
        EXPECT_EQ(got.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << got;
        EXPECT_NE(got.find("Connection: close\r\n"), std::string::npos) << got;
        EXPECT_TRUE(c.closed()) << "after a 403 the connection stays open for the body";
    }
}

TEST(DecoderSupervision, ChildrenOfTheDecoderDieWithIt) {
    Scratch s;
    const std::string pidFile = s.dir + "/grandchild";
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        // Past the deadline: the whole group goes.
        {"hangs", "sleep 600 &\necho $! > '" + pidFile + "'\nsleep 600\n", 504},
        // Done, but a child it left behind holds its output open.
        {"leaves a child", "sleep 600 &\necho $! > '" + pidFile + "'\necho '{\"vu_overview_1\":{}}'\n", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(pidFile.c_str());
        Host host({"KESTRELVIEW_DECODER=" + s.script("decoder", c.body), "KESTRELVIEW_DECODER_TIMEOUT_MS=5000"});
        ASSERT_TRUE(host.ok());
        auto t0 = Clock::now();
        Reply r = host.upload("/api/parse", {{"file", "a.ddd", "\x76ok"}});
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
        pid_t grandchild = pid_t(std::atoi(slurp(pidFile).c_str()));
        ASSERT_GT(grandchild, 0);
        // Killed with its group before the answer went out (it may linger as
        // a zombie until its new parent reaps it). A loaded machine may take
        // a moment to carry the signal out.
        auto until = Clock::now() + std::chrono::seconds(10);
        while (running(grandchild) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(running(grandchild)) << "the decoder's child " << grandchild << " survived";
        if (running(grandchild)) ::kill(grandchild, SIGKILL);
        EXPECT_TRUE(kvtest::childrenOf(host.pid()).empty());
    }
}

TEST(DecoderSupervision, FloodsCrashesAndWhatTheDecoderInherits) {
    Scratch s;
    const std::string fds = s.dir + "/fds";
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string text;    // the user's message
        std::string logged;  // a log line that must be there, "" for none
    } cases[] = {
        // Output beyond the cap (1 MiB here) ends the decoder at once.
        {"floods its output", "exec yes '{\"a\":1}'\n", 422,
         "Файлът не можа да бъде декодиран. Резултатът от декодирането е твърде голям (над 1 MB).",
         "decoder: internal failure: output over 1 MiB, stopped"},
        // A log that never ends must not keep it past its deadline.
        {"floods its log", "exec yes 'warn: again' >&2\n", 504, "Обработката на файла отне твърде дълго.", ""},
        // Its last warning is not why it ended.
        {"crashes", "echo '2024/01/01 10:00:00 warn: block 3 ignored' >&2\nkill -SEGV $$\n", 422,
         "Файлът не можа да бъде декодиран. Декодерът завърши аварийно (сигнал 11).",
         "decoder: internal failure: ended by signal 11 (Segmentation fault)"},
        {"is killed from outside", "echo '2024/01/01 10:00:00 warn: block 3 ignored' >&2\nkill -KILL $$\n", 422,
         "Файлът не можа да бъде декодиран. Декодерът завърши аварийно (сигнал 9).",
         "decoder: internal failure: ended by signal 9 (Killed)"},
        // It sees its three standard streams and nothing else of ours.
        {"lists its descriptors", "ls -l /proc/$$/fd > '" + fds + "'\necho '{\"vu_overview_1\":{}}'\n", 200, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host({"KESTRELVIEW_DECODER=" + s.script("decoder", c.body), "KESTRELVIEW_DECODER_TIMEOUT_MS=5000",
                   "KESTRELVIEW_DECODER_MAX_OUTPUT=1048576"});
        ASSERT_TRUE(host.ok());
        auto t0 = Clock::now();
        Reply r = host.upload("/api/parse", {{"file", "a.ddd", "\x76ok"}});
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        if (!c.text.empty()) {
            EXPECT_EQ(detail(r), c.text);
        }
        if (!c.logged.empty()) {
            EXPECT_NE(host.readLog().find(c.logged), std::string::npos) << host.readLog();
        }
        EXPECT_TRUE(kvtest::childrenOf(host.pid()).empty());
    }
    std::string listing = slurp(fds);
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.find("socket:"), std::string::npos) << listing;
    for (const char* fd : {" 3 -> ", " 4 -> ", " 5 -> ", " 6 -> ", " 7 -> "})
        EXPECT_EQ(listing.find(fd), std::string::npos) << listing;
}

TEST(DecoderSupervision, LargeUploadsAreDecodedOneAtATime) {
    // The stand-in marks itself in a folder while it runs and answers how
    // many were running with it.
    Scratch s;
    const std::string running = s.dir + "/running";
    ::mkdir(running.c_str(), 0700);
    std::string decoder = s.script("decoder",
                                   "cat > /dev/null\n"
                                   ": > '" + running + "/'$$\n"
                                   "sleep 0.5\n"
                                   "n=$(ls '" + running + "' | wc -l)\n"
                                   "rm '" + running + "/'$$\n"
                                   "echo '{\"peers\":'$n'}'\n");
    Host host({"KESTRELVIEW_DECODER=" + decoder});
    ASSERT_TRUE(host.ok());
    std::string big(13u << 20, 'x');
    big[0] = '\x76';
    std::vector<Reply> replies(3);
    std::vector<std::thread> clients;
    for (auto& r : replies) clients.emplace_back([&] { r = host.upload("/api/parse", {{"file", "big.ddd", big}}); });
    for (auto& t : clients) t.join();
    for (const Reply& r : replies) {
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
        kv::Value v;
        ASSERT_TRUE(kv::parseJSON(r.body, v));
        EXPECT_EQ(v.asRecord().at("raw").asRecord().at("peers"), kv::Value(1.0)) << "large decodes overlapped";
    }
}

TEST(DecoderSupervision, AMergeDecodesEachFileAsItArrives) {
    // The stand-in notes every run; the client sends the second file only
    // once the first has been decoded, so a host that collects the whole
    // form first never answers.
    Scratch s;
    const std::string runs = s.dir + "/runs";
    std::string decoder = s.script("decoder", "cat > /dev/null\necho run >> '" + runs +
                                                  "'\necho '{\"vu_overview_1\":{\"vehicle_identification_number\":\"V1\"}}'\n");
    Host host({"KESTRELVIEW_DECODER=" + decoder});
    ASSERT_TRUE(host.ok());
    std::string body = kvtest::multipartBody({{"files", "a.ddd", "\x76one"}, {"files", "b.ddd", "\x76two"}}, "b");
    size_t second = body.find("\r\n--b\r\n") + 7;  // the first part and the boundary line after it
    RawClient c(host.hostPort());
    std::string head = "POST /api/merge HTTP/1.1\r\nHost: " + host.hostPort() + "\r\nCookie: kv=" + host.token() +
                       "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n";
    c.exchange(head + body.substr(0, second), "\x01never", 1);
    auto until = Clock::now() + std::chrono::seconds(20);
    while (slurp(runs).empty() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(slurp(runs), "run\n") << "the first file was not decoded before the rest of the form came";
    std::string answer = c.exchange(body.substr(second), "\"merged_from\"", 20000);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 300);
    EXPECT_EQ(slurp(runs), "run\nrun\n");
}

TEST(DecoderSupervision, AMergeEndsAsItsSixtyFirstFileBegins) {
    Scratch s;
    // A decoder slower than the client waits: none of the files that came
    // is decoded by the time the sixty-first begins, and the answer must
    // not wait for them.
    std::string decoder = s.script("decoder", "cat > /dev/null\nsleep 30\n");
    Host host({"KESTRELVIEW_DECODER=" + decoder, "KESTRELVIEW_DECODER_TIMEOUT_MS=30000"});
    ASSERT_TRUE(host.ok());
    std::vector<kvtest::Upload> files(61, {"files", "u.ddd", "\x76unit"});
    std::string body = kvtest::multipartBody(files, "b");
    // Up to the sixty-first part's header and a byte of its file; the rest
    // never comes, so only a refusal made right there is heard.
    size_t sixtyFirst = body.find("\x76unit");
    for (int i = 1; i < 61 && sixtyFirst != std::string::npos; ++i) sixtyFirst = body.find("\x76unit", sixtyFirst + 1);
    ASSERT_NE(sixtyFirst, std::string::npos);
    RawClient c(host.hostPort());
    std::string answer =
        c.exchange("POST /api/merge HTTP/1.1\r\nHost: " + host.hostPort() + "\r\nCookie: kv=" + host.token() +
                       "\r\nContent-Type: multipart/form-data; boundary=b\r\n" +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, sixtyFirst + 1),
                   "МПС.\"}\n", 20000);
    EXPECT_EQ(answer.rfind("HTTP/1.1 422 ", 0), 0u) << answer.substr(0, 300);
    EXPECT_NE(answer.find("Изберете от 2 до 60 файла от една и съща карта или МПС."), std::string::npos) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer.substr(0, 300);
    EXPECT_EQ(host.get("/api/health").status, 200);
}

TEST(DataFolder, OneThatCannotBeMadeIsDoneWithout) {
    Scratch s;
    // A file where the cache folder would be: no folder can be made below it.
    const std::string cache = s.dir + "/cache";
    std::ofstream(cache) << "not a folder";
    Host host({"XDG_CACHE_HOME=" + cache});
    ASSERT_TRUE(host.ok()) << host.startFailure();
    EXPECT_EQ(host.get("/api/health").status, 200);
    // The page hears that its settings are not kept, and a save finds
    // nowhere to go.
    Reply index = host.get("/");
    EXPECT_EQ(index.status, 200);
    EXPECT_NE(index.body.find("<head><script>window.kvPrefsNotKept=true</script>"), std::string::npos)
        << index.body.substr(0, 300);
    EXPECT_EQ(host.request("POST", "/api/prefs", "{\"tz\":\"UTC\"}", {}).status, 503);
    Reply merge = host.upload("/api/merge", {{"files", "a.ddd", "\x76one"}});
    EXPECT_EQ(merge.status, 422);  // the routes answer as ever
    EXPECT_EQ(slurp(cache), "not a folder");
}

TEST(DataFolder, OneThatSomeoneElseCanWriteIsRefused) {
    Scratch s;
    struct Case {
        const char* name;
        std::function<void(const std::string& data)> plant;
    };
    const std::string victim = s.dir + "/victim";
    std::ofstream(victim) << "untouched";
    const Case cases[] = {
        {"writable by everyone", [](const std::string& d) { ::mkdir(d.c_str(), 0777), ::chmod(d.c_str(), 0777); }},
        {"writable by the group", [](const std::string& d) { ::mkdir(d.c_str(), 0770), ::chmod(d.c_str(), 0770); }},
        {"a link to another folder",
         [&](const std::string& d) {
             ::mkdir((s.dir + "/elsewhere").c_str(), 0700);
             (void)!::symlink((s.dir + "/elsewhere").c_str(), d.c_str());
         }},
        {"another user's",
         [](const std::string& d) {
             ::mkdir(d.c_str(), 0700);
             if (::chown(d.c_str(), 65534, 65534) != 0) return;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's" && ::geteuid() != 0) {
            std::printf("skipped '%s': needs root to give a folder away\n", c.name);
            continue;
        }
        std::string cache = s.dir + "/cache" + std::to_string(n++);
        ::mkdir(cache.c_str(), 0700);
        c.plant(cache + "/Kestrelview");
        Host host({"XDG_CACHE_HOME=" + cache});
        ASSERT_FALSE(host.ok()) << "served from a folder that is not the user's own";
        int status = host.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        EXPECT_EQ(slurp(cache + "/Kestrelview/kestrelview.log"), "");
    }
    // A log planted as a link to another file: the program does not write
    // through it (its lines go to standard error instead).
    std::string cache = s.dir + "/cache-link";
    ::mkdir(cache.c_str(), 0700);
    ::mkdir((cache + "/Kestrelview").c_str(), 0700);
    ASSERT_EQ(::symlink(victim.c_str(), (cache + "/Kestrelview/kestrelview.log").c_str()), 0);
    Host host({"XDG_CACHE_HOME=" + cache});
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.get("/api/health").status, 200);
    EXPECT_EQ(slurp(victim), "untouched");
}

TEST(Listener, AnAddressBeyondTheLoopbackIsServedWithAWarning) {
    Host host({}, true, "", {"-addr", "0.0.0.0:0"});
    ASSERT_TRUE(host.ok());
    EXPECT_NE(host.readLog().find("warning: listening on 0.0.0.0:"), std::string::npos) << host.readLog();
    EXPECT_NE(host.readLog().find("which is not a loopback address"), std::string::npos);
    // Addressed by number, as from another computer, it answers; by a name
    // other than localhost (another site's, through its DNS), it does not.
    std::string port = host.hostPort().substr(host.hostPort().rfind(':') + 1);
    EXPECT_EQ(host.get("/api/health", true, {{"Host", "192.0.2.7:" + port}}).status, 200);
    EXPECT_EQ(host.get("/api/health", true, {{"Host", "rebound.example:" + port}}).status, 403);
}
