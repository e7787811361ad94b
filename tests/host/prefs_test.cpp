// The preferences store through the real executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "harness.h"

using kvtest::Host;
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

TEST(Prefs, UnreadableFileGivesDefaults) {
    Host host;
    ASSERT_TRUE(host.ok());
    std::ofstream(host.dataDir() + "/prefs.json") << "{broken";
    Reply index = host.get("/");
    EXPECT_NE(index.body.find("catch(e){}})({})</script>"), std::string::npos);
}
