// POST /api/merge through the real executable and the real decoder: card
// downloads of one card merged into the analysis of one whole download,
// downloads of different cards refused, the sample unit pair with its gap.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/json.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "harness.h"
#include "tests/engine/card_period.h"

namespace {

// Sends pairs of downloads to the merge route of one running host and checks the JSON that comes
// back. Card downloads are built in memory for a range of days, while the unit downloads are read
// from the samples folder. The main check compares a merge of two overlapping pieces with a plain
// parse of the whole period. The tests share the host started for the suite, so each asserts that
// it is running before it uploads anything.
std::string bytesOf(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The default number makes separate calls yield downloads of the same card; a test passes another
// number to get a different card.
std::string cardFile(int first, int last, const char* number = "BG00000012345600") {
    std::vector<uint8_t> b = cardperiod::download(first, last, number);
    EXPECT_FALSE(b.empty());
    return bytesOf(b);
}

// A body that is not a JSON object gives an empty record and no failure of its own, so check the
// status first where the fields matter.
kv::Record answer(const kvtest::Reply& r) {
    kv::Value v;
    if (!kv::parseJSON(r.body, v) || !v.isRecord()) return {};
    return v.asRecord();
}

// A file that cannot be opened gives an empty string, which the sample test relies on to skip
// itself.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The days without the presence counter, which each download numbers from
// its own first day.
std::string days(const kv::Value& summary) {
    kv::List out;
    for (const kv::Value& d : kv::orList(kv::get(summary, "days"))) {
        kv::Record r = kv::orRecord(d);
        r.erase("presence_counter");
        out.emplace_back(std::move(r));
    }
    // Comparing the serialized list makes the order of the days and every remaining field count.
    return kv::toJSON(kv::Value(std::move(out)));
}

}  // namespace

class MergeRoute : public ::testing::Test {
protected:
    // The vector type is spelled out because make_unique cannot deduce an argument from bare
    // braces.
    static void SetUpTestSuite() { host = std::make_unique<kvtest::Host>(std::vector<std::string>{}, false); }
    static void TearDownTestSuite() { host.reset(); }
    static std::unique_ptr<kvtest::Host> host;
};
std::unique_ptr<kvtest::Host> MergeRoute::host;

TEST_F(MergeRoute, CardDownloadsMergeIntoTheWholePeriod) {
    ASSERT_TRUE(host->ok());
    // The pieces share days 21 to 27 and together span 0 to 41, just as the whole does, so a
    // shared day counted twice would show in the comparison.
    const std::string a = cardFile(0, 27), b = cardFile(21, 41), whole = cardFile(0, 41);
    kvtest::Reply single = host->upload("/api/parse", {{"file", "whole.ddd", whole}});
    ASSERT_EQ(single.status, 200) << single.body.substr(0, 300);
    // The later piece goes first on purpose: merged_from keeps the order of upload, while the
    // files under merge are sorted by time.
    kvtest::Reply merged = host->upload("/api/merge", {{"files", "b.ddd", b}, {"files", "a.ddd", a}});
    ASSERT_EQ(merged.status, 200) << merged.body.substr(0, 300);

    // Both records need names of their own, since the references taken below point into them.
    const kv::Record m = answer(merged), s = answer(single);
    const kv::Value& ms = m.at("summary");
    const kv::Value& ss = s.at("summary");
    EXPECT_EQ(kv::toJSON(kv::get(m, "raw", "merged_from")), R"(["b.ddd","a.ddd"])");
    EXPECT_EQ(kv::get(ms, "kind"), kv::Value("card"));
    const std::string& name = kv::str(kv::get(ms, "file_name"));
    EXPECT_EQ(name.rfind("Обединени 2 файла — ", 0), 0u) << name;
    EXPECT_NE(name.find(" · карта BG00000012345600"), std::string::npos) << name;
    // The size is the plain sum of both uploads, with the overlap counted in each.
    EXPECT_EQ(kv::toInt(kv::get(ms, "file_size")), int64_t(a.size() + b.size()));
    EXPECT_EQ(kv::str(kv::get(ms, "merge", "files", 0, "name")), "a.ddd");
    EXPECT_EQ(kv::str(kv::get(ms, "merge", "files", 1, "name")), "b.ddd");
    EXPECT_EQ(kv::toJSON(kv::get(ms, "merge", "gaps")), "[]");
    EXPECT_EQ(kv::orList(kv::get(ms, "place_coverage", "checkable")).size(), 1u);

    EXPECT_EQ(days(ms), days(ss));
    // These sections must also come out identical to those of the single download.
    for (const char* key : {"places", "vehicles", "work_periods", "rest_report", "time_report"})
        EXPECT_EQ(kv::toJSON(kv::get(ms, key)), kv::toJSON(kv::get(ss, key))) << key;
}

TEST_F(MergeRoute, DownloadsOfDifferentCardsAreRefused) {
    ASSERT_TRUE(host->ok());
    // The day ranges follow one another without overlap, as two downloads of one card might, so
    // the card number is what causes the refusal.
    kvtest::Reply r = host->upload(
        "/api/merge", {{"files", "a.ddd", cardFile(0, 6)}, {"files", "b.ddd", cardFile(7, 13, "BG00000099999900")}});
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(kv::get(answer(r), "detail"),
              kv::Value("Файловете са от различни карти / превозни средства — обединяват се само изтегляния на една и "
                        "съща карта или едно и също МПС."));
}

TEST_F(MergeRoute, SampleUnitDownloadsOfOneVehicle) {
    ASSERT_TRUE(host->ok());
    const std::string dir = std::string(KV_SAMPLES_DIR) + "/vu/";
    const std::string older = slurp(dir + "es-vu-gen1-4449KCW-2022.ddd"), newer = slurp(dir + "es-vu-gen1-4449KCW-2023.ddd");
    if (older.empty() || newer.empty()) GTEST_SKIP() << "sample unit downloads absent from " << dir;
    // Again the newer file goes first. The reply is requested compressed, yet it has to reach
    // answer as plain JSON.
    kvtest::Reply r = host->upload("/api/merge", {{"files", "2023.ddd", newer}, {"files", "2022.ddd", older}},
                                   {{"Accept-Encoding", "gzip"}});
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
    // The summary is copied because the record that answer returns is gone after this statement.
    const kv::Value summary = answer(r).at("summary");
    EXPECT_EQ(kv::get(summary, "kind"), kv::Value("vu"));
    EXPECT_EQ(kv::str(kv::get(summary, "merge", "files", 0, "name")), "2022.ddd");
    const kv::List& gaps = kv::orList(kv::get(summary, "merge", "gaps"));
    ASSERT_EQ(gaps.size(), 1u);
    // The gap runs exactly from the end of the older file to the start of the newer one.
    EXPECT_EQ(kv::get(gaps[0], "from"), kv::get(summary, "merge", "files", 0, "to"));
    EXPECT_EQ(kv::get(gaps[0], "to"), kv::get(summary, "merge", "files", 1, "from"));
    // Unlike the card merge above, a vehicle unit merge carries no place coverage at all.
    EXPECT_FALSE(kv::orRecord(summary).has("place_coverage"));
    EXPECT_TRUE(kv::get(summary, "time_report").isRecord());
}
