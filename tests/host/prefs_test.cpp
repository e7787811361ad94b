// The preferences store through the real executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "harness.h"

using kvtest::Host;
using kvtest::RawClient;
using kvtest::Reply;

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(Prefs, SaveAndRestoreThroughTheIndexPage) {
    Host host;
    ASSERT_TRUE(host.ok());
    const std::string file = host.dataDir() + "/prefs.json";

    Reply get = host.get("/api/prefs");
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.body, "method\n");

    Reply saved = host.request("POST", "/api/prefs",
                               "{\"zone\":\"Europe/Sofia\",\"co\":\"</script><b>A&B</b>\",\"a\":\"\xE2\x80\xA8\"}", {});
    EXPECT_EQ(saved.status, 204);
    EXPECT_TRUE(saved.body.empty());
    // Compact, keys in order, no trailing line feed, owner-only.
    EXPECT_EQ(slurp(file), "{\"a\":\"\\u2028\",\"co\":\"</script><b>A&B</b>\",\"zone\":\"Europe/Sofia\"}");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (!kvtest::underWine()) {  // Windows: the folder's access rights
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    // The index page restores it; no stored value can end the script element.
    Reply index = host.get("/");
    EXPECT_NE(index.body.find("({\"a\":\"\\u2028\",\"co\":\"\\u003c/script\\u003e\\u003cb\\u003eA\\u0026B\\u003c/"
                              "b\\u003e\",\"zone\":\"Europe/Sofia\"})</script>"),
              std::string::npos)
        << index.body.substr(0, 400);

    // Bad bodies leave the file as it was.
    for (const char* bad : {"{\"zone\":5}", "not json", "[\"a\"]", "{\"a\":null}"}) {
        Reply r = host.request("POST", "/api/prefs", bad, {});
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.body, "bad prefs\n") << bad;
    }
    EXPECT_EQ(slurp(file), "{\"a\":\"\\u2028\",\"co\":\"</script><b>A&B</b>\",\"zone\":\"Europe/Sofia\"}");

    // The page sends its whole storage: a removed key disappears.
    EXPECT_EQ(host.request("POST", "/api/prefs", "{\"zone\":\"UTC\"}", {}).status, 204);
    EXPECT_EQ(slurp(file), "{\"zone\":\"UTC\"}");
}

TEST(Prefs, OnlyASmallRegularFileIsReadAndOnlyAtStart) {
    char tmpl[] = "/tmp/kvprefs-XXXXXX";
    const std::string base = ::mkdtemp(tmpl);
    // What the index page carries: its head, or why it did not come (a
    // request that reads a pipe or /dev/zero never ends).
    auto indexHead = [](const Host& host) {
        RawClient c(host.hostPort());
        return c.exchange("GET / HTTP/1.1\r\nHost: " + host.hostPort() + "\r\nCookie: kv=" + host.token() +
                              "\r\nConnection: close\r\n\r\n",
                          "</script>", 10000);
    };
    const std::string defaults = "catch(e){}})({})</script>";
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> plant;
        std::string logged;  // why the defaults hold
    } cases[] = {
        {"larger than 1 MiB",
         [](const std::string& f) { std::ofstream(f) << "{\"a\":\"" << std::string(1100000, 'x') << "\"}"; },
         "prefs.json is larger than 1048576 bytes"},
        {"a pipe", [](const std::string& f) { ::mkfifo(f.c_str(), 0600); }, "prefs.json is not a regular file"},
        {"a link to /dev/zero", [](const std::string& f) { (void)!::symlink("/dev/zero", f.c_str()); },
         "prefs.json is a symbolic link"},
        {"not JSON", [](const std::string& f) { std::ofstream(f) << "{broken"; },
         "prefs.json is not a JSON object of texts"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pipes and links are this system's own; under wine the data folder
        // is named another way.
        if (kvtest::underWine()) break;
        const std::string cache = base + "/cache" + std::to_string(n++);
        ::mkdir(cache.c_str(), 0700);
        ::mkdir((cache + "/Kestrelview").c_str(), 0700);
        c.plant(cache + "/Kestrelview/prefs.json");
        Host host({"XDG_CACHE_HOME=" + cache});
        ASSERT_TRUE(host.ok()) << host.startFailure();
        EXPECT_NE(indexHead(host).find(defaults), std::string::npos);
        EXPECT_NE(host.readLog().find("prefs: " + cache + "/Kestrelview/" + c.logged + "; starting with the defaults"),
                  std::string::npos)
            << host.readLog();
    }

    // A good file is read at start; what later takes its place is not read
    // at all, and after a save the page gets what was saved.
    Host host;
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.request("POST", "/api/prefs", "{\"tz\":\"UTC\"}", {}).status, 204);
    const std::string file = host.dataDir() + "/prefs.json";
    ::unlink(file.c_str());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_NE(indexHead(host).find("({\"tz\":\"UTC\"})</script>"), std::string::npos);
    ::unlink(file.c_str());
    EXPECT_EQ(host.request("POST", "/api/prefs", "{\"lang\":\"en\"}", {}).status, 204);
    EXPECT_NE(indexHead(host).find("({\"lang\":\"en\"})</script>"), std::string::npos);
    (void)!std::system(("rm -rf '" + base + "'").c_str());
}
