// Whole card downloads through the real executable and the real decoder:
// POST /api/parse answers with the fully analysed summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../engine/fortnight_card.h"
#include "common/json.h"
#include "engine/core/numbers.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "harness.h"
#include "real_decoder_suite.h"

using kvtest::Host;
using kvtest::Reply;

namespace {

// Returns a copy, because the parsed answer is gone when the function ends. A body that is not
// JSON or has no summary gives an empty record.
kv::Record summaryOf(const Reply& r) {
    kv::Value v;
    if (!kv::parseJSON(r.body, v)) return {};
    const kv::Value& s = kv::get(v, "summary");
    return s.isRecord() ? s.asRecord() : kv::Record{};
}

class CardPipelineHttp : public kvtest::RealDecoderSuite {};

}  // namespace

// Builds a card from a description and expects exactly the listed violations, in the listed order:
// an extra, missing or moved one fails the test.
TEST_F(CardPipelineHttp, SyntheticFortnightAnswersWithExactlyItsInfringements) {
    ASSERT_TRUE(host_->ok()) << host_->startFailure();
    std::string err;
    const std::vector<uint8_t> bytes = kvtest::writeCardFile(kvtest::fortnightCardDescription(), err);
    // No bytes means the card could not be written; err then says why, and uploading would test
    // nothing.
    ASSERT_FALSE(bytes.empty()) << err;
    const Reply r = host_->upload("/api/parse", {{"file", "fortnight.ddd", std::string(bytes.begin(), bytes.end())}});
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
    const kv::Record s = summaryOf(r);
    EXPECT_EQ(kv::orList(s.at("warnings")).size(), 0u) << kv::toJSON(s.at("warnings"));

    const kv::List& v = kv::orList(kv::get(s, "time_report", "violations"));
    const std::vector<kvtest::ExpectedViolation> want = kvtest::fortnightViolations();
    // Must be an ASSERT, since the loop below uses the same index for both lists.
    ASSERT_EQ(v.size(), want.size()) << kv::toJSON(kv::Value(v));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].rule);
        EXPECT_EQ(kv::get(v[i], "rule"), kv::Value(want[i].rule));
        EXPECT_EQ(kv::get(v[i], "eu"), want[i].eu);
        // Numbers come back from JSON as doubles.
        EXPECT_EQ(kv::toInt(kv::get(v[i], "fine_bgn")), want[i].fineBgn);
        EXPECT_EQ(kv::get(v[i], "time"), kv::Value(want[i].time));
    }
}

// Real samples have no list of expected violations, so this checks that each one is accepted
// without warnings and that the parts of the analysis are present. An empty list passes.
TEST_F(CardPipelineHttp, EverySampleCardCarriesTheAnalysis) {
    ASSERT_TRUE(host_->ok()) << host_->startFailure();
    const std::filesystem::path dir = std::filesystem::path(KV_SAMPLES_DIR) / "card";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample cards in " << dir;
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        // The comparison is case-sensitive, so a file ending in .DDD is passed over.
        if (e.path().extension() != ".ddd") continue;
        SCOPED_TRACE(e.path().filename().string());
        std::ifstream f(e.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the compiler from reading this line
        // as a function declaration.
        const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const Reply r = host_->upload("/api/parse", {{"file", e.path().filename().string(), data}});
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
        ++seen;
        const kv::Record s = summaryOf(r);
        EXPECT_EQ(kv::orList(s.at("warnings")).size(), 0u) << kv::toJSON(s.at("warnings"));
        EXPECT_TRUE(s.at("work_periods").isList());
        EXPECT_TRUE(kv::get(s, "rest_report", "violations").isList());
        EXPECT_TRUE(kv::get(s, "time_report", "violations").isList());
        EXPECT_TRUE(kv::get(s, "time_report", "summary").isRecord());
    }
    // Reports a folder without cards as skipped; the loop would otherwise check nothing and the
    // test would pass.
    if (seen == 0) GTEST_SKIP() << "no .ddd files in " << dir;
}
