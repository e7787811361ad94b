// Each real unit download against the reference decode: every field equal,
// except (a) the "verified" flags, which wait for signature checking, and
// (b) kinds of block the download does not hold, which the reference writes
// as default-valued objects and this decoder leaves out.
#include <cctype>
#include <filesystem>

#include "vu_test_util.h"

using namespace vutest;

namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(KV_SAMPLES_DIR);

using ddtest::compareWithReference;
using ddtest::isDefault;
using ddtest::readBytes;

// Every number exactly as the reference has it, coordinates included.
constexpr double kTolerance = 0;

class VuSample : public ::testing::TestWithParam<const char*> {};

TEST_P(VuSample, DecodesLikeTheReferenceOnEveryField) {
    const fs::path ddd = kSamples / "vu" / (std::string(GetParam()) + ".ddd");
    const fs::path ref = kSamples / "reference" / (std::string(GetParam()) + ".json");
    if (!fs::exists(ddd) || !fs::exists(ref)) GTEST_SKIP() << "sample " << ddd << " or its reference is absent";
    const Decoded d = decode(readBytes(ddd));
    ASSERT_TRUE(d.ok) << d.log();
    for (const auto& line : d.lines) EXPECT_EQ(line.rfind("error:", 0), std::string::npos) << line;

    const kv::Value reference = json(ddtest::readText(ref));
    ASSERT_TRUE(reference.isRecord());
    // Compare through JSON text so that integers and doubles meet as numbers.
    const kv::Value ours = json(kv::toJSON(d.out));
    std::vector<std::string> diffs;
    for (const auto& [key, rv] : reference.asRecord()) {
        const kv::Value* ov = ours.asRecord().find(key);
        if (!ov) {
            EXPECT_TRUE(isDefault(rv)) << key << " is left out although the reference has data in it";
            continue;
        }
        compareWithReference(*ov, rv, key, diffs, kTolerance);
    }
    for (const auto& [key, ov] : ours.asRecord())
        EXPECT_TRUE(reference.asRecord().has(key)) << key << " is not a reference block";
    EXPECT_TRUE(diffs.empty()) << [&] {
        std::string s;
        for (const auto& x : diffs) s += x + "\n";
        return s;
    }();
}

INSTANTIATE_TEST_SUITE_P(Samples, VuSample,
                         ::testing::Values("es-vu-gen1-5104JNL", "es-vu-gen1-4449KCW-2022", "es-vu-gen1-4449KCW-2023",
                                           "pl-vu-gen2v2"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(VuSampleShape, SecondGenerationSampleKeepsEveryTransferItHolds) {
    const fs::path ddd = kSamples / "vu" / "pl-vu-gen2v2.ddd";
    if (!fs::exists(ddd)) GTEST_SKIP() << "sample " << ddd << " is absent";
    const Bytes file = readBytes(ddd);
    const Decoded d = decode(file);
    ASSERT_TRUE(d.ok) << d.log();
    // 31, 33, 35 and 44 days of 32; the transfers tile the whole file.
    ASSERT_EQ(d.transfers.size(), 47u);
    size_t next = 0;
    for (const auto& t : d.transfers) {
        EXPECT_EQ(t.offset, next);
        EXPECT_EQ(t.signatureEnd - t.signatureBegin, 64u);
        next = t.end;
    }
    EXPECT_EQ(next, file.size());
    EXPECT_EQ(at(d.out, {"vu_activities_2_v2"}).asList().size(), 44u);
    EXPECT_FALSE(at(d.out, {"vu_detailed_speed_2"}).isList());
}

}  // namespace
