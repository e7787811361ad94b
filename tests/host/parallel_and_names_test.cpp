// The real executable with many decodes at once, and with folder and file
// names outside ASCII (a Windows user named Иван has them in every path).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "common/json.h"
#include "decoder/synth/card_writer.h"
#include "engine/card_period.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "harness.h"

namespace fs = std::filesystem;
using kvtest::Host;
using kvtest::Reply;

namespace {

std::string cmd(const std::string& c) { return "\x76" + c + "\n"; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Each decoder gets only its own pipe ends: a fast decode ends when its
// decoder ends, even while slow decoders started at the same moment still
// run. The slow ones wait for a file that the test writes only after every
// fast answer has come (or 45 s have passed), so the order is decided by the
// program alone.
TEST(ParallelUploads, FastDecodesDoNotWaitForSlowOnes) {
    const fs::path release = fs::temp_directory_path() / ("kv-release-" + std::to_string(::getpid()));
    fs::remove(release);
    Host host({"KV_FAKE_RELEASE=" + kvtest::hostPath(release.string())});
    ASSERT_TRUE(host.ok());

    constexpr int kSlow = 6, kFast = 30;
    std::mutex mu;
    std::condition_variable cv;
    int fastDone = 0;
    std::vector<int> status(kSlow + kFast, 0);
    std::vector<std::string> body(kSlow + kFast);
    std::vector<std::thread> threads;
    // Slow ones spread among the fast ones, all sent at once.
    for (int i = 0; i < kSlow + kFast; ++i) {
        const bool slow = i % 6 == 0;
        threads.emplace_back([&, i, slow] {
            Reply r = host.upload("/api/parse?kind=card", {{"file", "f.ddd", cmd(slow ? "wait" : "ok")}});
            std::lock_guard<std::mutex> lock(mu);
            status[i] = r.status;
            body[i] = r.body;
            if (!slow) ++fastDone;
            cv.notify_all();
        });
    }
    int fastBeforeRelease;
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait_for(lock, std::chrono::seconds(45), [&] { return fastDone == kFast; });
        fastBeforeRelease = fastDone;
    }
    std::ofstream(release) << "go";
    for (auto& t : threads) t.join();
    fs::remove(release);

    EXPECT_EQ(fastBeforeRelease, kFast) << "fast decodes held up by the slow ones";
    for (int i = 0; i < kSlow + kFast; ++i) {
        EXPECT_EQ(status[i], 200) << i << ": " << body[i].substr(0, 200);
        const bool slow = i % 6 == 0;
        EXPECT_NE(body[i].find(slow ? "\"waited\":true" : "\"mode\":\"-card\""), std::string::npos) << i;
    }
}

// The user's data folder below a Cyrillic name: the log and the preferences
// land there and are read back, and decoding works as anywhere.
TEST(NonAsciiNames, DataFolderBelowACyrillicUserName) {
    Host host({}, true, "Иван Петров/AppData/Local");
    ASSERT_TRUE(host.ok());
    EXPECT_NE(host.dataDir().find("Иван Петров"), std::string::npos);
    EXPECT_NE(slurp(fs::path(host.dataDir()) / "kestrelview.log").find("Kestrelview 1.3.2 starting"),
              std::string::npos);

    Reply saved = host.request("POST", "/api/prefs", "{\"co\":\"Транспорт ЕООД\"}", {});
    EXPECT_EQ(saved.status, 204) << saved.body;
    EXPECT_EQ(slurp(fs::path(host.dataDir()) / "prefs.json"), "{\"co\":\"Транспорт ЕООД\"}");
    EXPECT_NE(host.get("/").body.find("Транспорт ЕООД"), std::string::npos);

    Reply parsed = host.upload("/api/parse", {{"file", "карта.ddd", cmd("ok")}});
    EXPECT_EQ(parsed.status, 200) << parsed.body.substr(0, 300);
    EXPECT_NE(parsed.body.find("\"file_name\":\"карта.ddd\""), std::string::npos);
}

// "kestrelview analyze" over a folder and a file with Cyrillic names, given
// on the command line as a user types them.
TEST(NonAsciiNames, AnalyzeReadsCyrillicFolderAndFileNames) {
    const fs::path dir = fs::temp_directory_path() / ("kv-имена-" + std::to_string(::getpid())) / "Шофьори";
    fs::create_directories(dir);
    const auto bytes = cardperiod::download(0, 20);
    std::ofstream(dir / "Иван Иванов.ddd", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
    const fs::path data = dir.parent_path() / "data";
    for (const fs::path& target : {dir, dir / "Иван Иванов.ddd"}) {
        const fs::path errors = dir.parent_path() / "stderr.txt";
        const std::string line = kvtest::programCommand("kestrelview", data.string()) + " analyze --format json '" +
                                 kvtest::hostPath(target.string()) + "' 2>'" + errors.string() + "' </dev/null";
        FILE* p = ::popen(line.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = ::pclose(p);
        kv::Value doc;
        ASSERT_TRUE(kv::parseJSON(out, doc)) << target << ": wait status " << status << ", output \"" << out.substr(0, 300)
                                             << "\", standard error \"" << slurp(errors).substr(0, 500) << "\"";
        const auto files = kv::orList(kv::get(doc, "files"));
        ASSERT_EQ(files.size(), 1u) << out.substr(0, 300);
        EXPECT_TRUE(kv::get(files[0], "error").isNull()) << out.substr(0, 300);
        const std::string name = kv::str(kv::get(files[0], "file"));
        EXPECT_NE(name.find("Шофьори"), std::string::npos) << name;
        EXPECT_NE(name.find("Иван Иванов.ddd"), std::string::npos) << name;
    }
    fs::remove_all(dir.parent_path());
}
