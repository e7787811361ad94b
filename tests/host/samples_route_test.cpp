// Every real sample download through POST /api/parse with our own decoder:
// detected as its kind, decoded and summarised without a warning.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/json.h"
#include "harness.h"

namespace {

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".ddd") out.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(SampleUploads, DetectedDecodedAndSummarised) {
    const std::string root = KV_SAMPLES_DIR;
    auto cards = filesIn(root + "/card"), units = filesIn(root + "/vu");
    if (cards.empty() && units.empty()) GTEST_SKIP() << "no sample downloads in " << root;
    kvtest::Host host({}, false);  // the real decoder
    ASSERT_TRUE(host.ok());
    for (const auto& [folder, kind, names] : {std::tuple{"card", "card", cards}, std::tuple{"vu", "vu", units}}) {
        for (const auto& name : names) {
            std::string data = slurp(root + "/" + folder + "/" + name);
            kvtest::Reply r = host.upload("/api/parse", {{"file", name, data}}, {{"Accept-Encoding", "gzip"}});
            ASSERT_EQ(r.status, 200) << name << ": " << r.body.substr(0, 300);
            kv::Value v;
            ASSERT_TRUE(kv::parseJSON(r.body, v)) << name;
            const kv::Record& s = v.asRecord().at("summary").asRecord();
            EXPECT_EQ(s.at("kind"), kv::Value(kind)) << name;
            EXPECT_EQ(s.at("file_name"), kv::Value(name));
            EXPECT_EQ(s.at("file_size"), kv::Value(double(data.size())));
            EXPECT_EQ(s.at("warnings"), kv::Value(kv::List{})) << name;
            EXPECT_TRUE(v.asRecord().at("raw").isRecord());
            // The decoder's answer goes on as it wrote it: the whole answer is
            // still exactly what the JSON writer makes of it.
            EXPECT_TRUE(r.body == kv::toJSON(v) + "\n") << name;
            EXPECT_TRUE(r.gzipped) << name;  // summaries are far above 2 KB
        }
    }
}
