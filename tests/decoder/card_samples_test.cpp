// Each real card download decodes to the reference decode on every field.
// Allowed differences: "verified" (signatures are not checked yet, every
// block says false) and blocks absent from the file, which the reference
// writes with default values and we leave out.
#include <filesystem>

#include "card_test_util.h"

using namespace cardtest;

namespace {

namespace fs = std::filesystem;

using ddtest::compareWithReference;
using ddtest::isDefault;
using ddtest::readText;

class CardSample : public ::testing::TestWithParam<const char*> {};

TEST_P(CardSample, MatchesTheReferenceDecode) {
    const fs::path dir = KV_SAMPLES_DIR;
    const fs::path ddd = dir / "card" / (std::string(GetParam()) + ".ddd");
    const fs::path ref = dir / "reference" / (std::string(GetParam()) + ".json");
    if (!fs::exists(ddd) || !fs::exists(ref)) GTEST_SKIP() << "sample " << ddd << " not available";
    const Decoded d = decode(ddtest::readBytes(ddd));
    ASSERT_TRUE(d.ok);
    for (const auto& l : d.lines) EXPECT_EQ(l.rfind("error", 0), std::string::npos) << l;

    const kv::Value ours = json(kv::toJSON(kv::Value(d.out)));  // numbers as the reference is read
    const kv::Value reference = json(readText(ref));
    ASSERT_TRUE(reference.isRecord());
    std::vector<std::string> diffs;
    for (const auto& [key, block] : reference.asRecord()) {
        if (!ours.asRecord().has(key)) {
            EXPECT_TRUE(isDefault(block)) << key << " is in the reference with data but not in ours";
            continue;
        }
        compareWithReference(ours.asRecord().at(key), block, key, diffs, 0);
    }
    for (const auto& [key, block] : ours.asRecord())
        if (!reference.asRecord().has(key)) diffs.push_back(key + ": block not in the reference");
    for (const auto& diff : diffs) ADD_FAILURE() << diff;

    // Every block says "verified": false until signatures are checked.
    for (const auto& [key, block] : ours.asRecord()) {
        if (const kv::Record* r = block.record(); r && r->has("verified")) {
            EXPECT_EQ(r->at("verified"), kv::Value(false)) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, CardSample,
                         ::testing::Values("se-testcard-gen2", "testcard-gen1-musterfrau", "es-card-gen1-2022",
                                           "es-card-gen1-2007", "rus-card-gen1-aetr",
                                           "rus-national-card-nonstandard"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
