// What a decoder can do to the real executable, with the stand-in decoder
// as the culprit, so that the same cases run against the Windows build
// under wine: leave a process of its own behind, flood its output, crash.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.h"
#include "harness.h"
#include "text_join.h"

using kvtest::Host;
using kvtest::Reply;
using Clock = std::chrono::steady_clock;

namespace {

std::string detail(const Reply& r) { return kvtest::errorDetail(r); }

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A scratch folder of a name no other process has in its command line.
struct Scratch {
    std::string dir, name;
    Scratch() {
        char tmpl[] = "/tmp/kvcontain-XXXXXX";
        dir = ::mkdtemp(tmpl);
        name = dir.substr(5);
    }
    ~Scratch() { (void)!std::system(("rm -rf '" + dir + "'").c_str()); }
};

// Processes (zombies have no command line) whose command line contains
// word: a program under wine shows its Windows command line there too.
std::vector<pid_t> processesNaming(const std::string& word) {
    std::vector<pid_t> found;
    DIR* d = ::opendir("/proc");
    if (!d) return found;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find(word) != std::string::npos) found.push_back(pid_t(std::atoi(e->d_name)));
    }
    ::closedir(d);
    return found;
}

// The answer to an upload of one file, or status 0 when none came in time:
// the server is then killed, so that the test goes on.
Reply uploadWithin(Host& host, const std::string& data, std::chrono::seconds limit) {
    auto pending =
        std::async(std::launch::async, [&] { return host.upload("/api/parse", {{"file", "a.ddd", data}}); });
    if (pending.wait_for(limit) == std::future_status::ready) return pending.get();
    ::kill(host.pid(), SIGKILL);
    pending.wait();
    return Reply{};
}

}  // namespace

TEST(DecoderContainment, WhatTheDecoderStartsEndsWithIt) {
    struct Case {
        const char* name;
        const char* command;
        int status;
    } cases[] = {
        // Past the deadline: the decoder and its child go.
        {"hangs", "spawn-hang:", 504},
        // Done, but the child it left behind holds its output open.
        {"leaves a child", "spawn-exit:", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        const std::string mark = s.dir + "/grandchild";
        Host host({"KESTRELVIEW_DECODER_TIMEOUT_MS=8000"});
        ASSERT_TRUE(host.ok());
        auto t0 = Clock::now();
        Reply r = uploadWithin(host, kvtest::join("\x76", c.command, kvtest::hostPath(mark)), std::chrono::seconds(60));
        std::printf("%s: answered %d after %.1f s (deadline 8 s)\n", c.name, r.status, secondsSince(t0));
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        ASSERT_TRUE(std::ifstream(mark).good()) << "the decoder's child never ran";
        // A loaded machine may take a moment to carry the kill out.
        auto until = Clock::now() + std::chrono::seconds(10);
        while (!processesNaming(s.name).empty() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<pid_t> left = processesNaming(s.name);
        EXPECT_TRUE(left.empty()) << "the decoder's child survived it";
        for (pid_t p : left) ::kill(p, SIGKILL);
    }
}

TEST(DecoderContainment, AFloodIsStoppedAtTheCapAndACrashIsAnInternalFailure) {
    struct Case {
        const char* name;
        const char* command;
        int status;
        std::string text;    // the user's message
        std::string logged;  // a log line that must be there
    } cases[] = {
        // Output beyond the cap (1 MiB) ends the decoder at once, long
        // before its deadline.
        {"floods its output", "flood", 422,
         "Файлът не можа да бъде декодиран. Резултатът от декодирането е твърде голям (над 1 MB).",
         "decoder: internal failure: output over 1 MiB, stopped"},
        // A null pointer (an access violation on Windows, named by its status).
        {"crashes", "crash", 422,
         std::string("Файлът не можа да бъде декодиран. Декодерът завърши аварийно (") +
             (kvtest::underWine() ? "код на изход 0xC0000005)." : "сигнал 11)."),
         "decoder: internal failure: ended by signal 11 ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host({"KESTRELVIEW_DECODER_TIMEOUT_MS=60000", "KESTRELVIEW_DECODER_MAX_OUTPUT=1048576"});
        ASSERT_TRUE(host.ok());
        auto t0 = Clock::now();
        Reply r = uploadWithin(host, kvtest::join("\x76", c.command), std::chrono::seconds(90));
        std::printf("%s: answered %d after %.1f s (deadline 60 s)\n", c.name, r.status, secondsSince(t0));
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        EXPECT_EQ(detail(r), c.text);
        EXPECT_NE(host.readLog().find(c.logged), std::string::npos) << host.readLog();
    }
}
