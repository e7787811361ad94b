// Each real unit download against the reference decode: every field equal,
// except (a) the "verified" flags, which wait for signature checking, and
// (b) kinds of block the download does not hold, which the reference writes
// as default-valued objects and this decoder leaves out.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vu_test_util.h"

using namespace vutest;

namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(KV_SAMPLES_DIR);

Bytes readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), {});
}

// A default value as the reference writes it for an absent block.
bool isDefault(const kv::Value& v) {
    switch (v.kind()) {
        case kv::Kind::Null: return true;
        case kv::Kind::Bool: return !v.asBool();
        case kv::Kind::Int: return v.asInt() == 0;
        case kv::Kind::Double: return v.asDouble() == 0;
        case kv::Kind::String: return v.asString().empty();
        case kv::Kind::List:
            for (const auto& e : v.asList())
                if (!isDefault(e)) return false;
            return true;
        case kv::Kind::Record:
            for (const auto& [k, e] : v.asRecord())
                if (!isDefault(e)) return false;
            return true;
    }
    return false;
}

// Coordinates may differ in the last bit: degrees + tenth-minutes / 600 here,
// (tenth-minutes / 10) / 60 in the reference.
bool sameNumber(const kv::Value& a, const kv::Value& b) {
    auto d = [](const kv::Value& v) { return v.isInt() ? double(v.asInt()) : v.asDouble(); };
    return a.isNumber() && b.isNumber() && std::fabs(d(a) - d(b)) <= 1e-12 * std::max(1.0, std::fabs(d(b)));
}

// Collects the paths where ours and the reference differ.
void compare(const kv::Value& ours, const kv::Value& ref, const std::string& path, std::vector<std::string>& diffs) {
    if (diffs.size() > 20) return;
    if (ours.isRecord() && ref.isRecord()) {
        for (const auto& [k, rv] : ref.asRecord()) {
            const kv::Value* ov = ours.asRecord().find(k);
            if (k == "verified") continue;
            if (!ov) {
                diffs.push_back(path + "/" + k + ": missing");
                continue;
            }
            compare(*ov, rv, path + "/" + k, diffs);
        }
        for (const auto& [k, ov] : ours.asRecord())
            if (!ref.asRecord().has(k)) diffs.push_back(path + "/" + k + ": not in the reference");
        return;
    }
    if (ours.isList() && ref.isList()) {
        if (ours.asList().size() != ref.asList().size()) {
            diffs.push_back(path + ": " + std::to_string(ours.asList().size()) + " elements, reference " +
                            std::to_string(ref.asList().size()));
            return;
        }
        for (size_t i = 0; i < ref.asList().size(); ++i)
            compare(ours.asList()[i], ref.asList()[i], path + "[" + std::to_string(i) + "]", diffs);
        return;
    }
    if (sameNumber(ours, ref) || ours == ref) return;
    diffs.push_back(path + ": " + kv::toJSON(ours) + " vs reference " + kv::toJSON(ref));
}

class VuSample : public ::testing::TestWithParam<const char*> {};

TEST_P(VuSample, DecodesLikeTheReferenceOnEveryField) {
    const fs::path ddd = kSamples / "vu" / (std::string(GetParam()) + ".ddd");
    const fs::path ref = kSamples / "reference" / (std::string(GetParam()) + ".json");
    if (!fs::exists(ddd) || !fs::exists(ref)) GTEST_SKIP() << "sample " << ddd << " or its reference is absent";
    const Decoded d = decode(readFile(ddd));
    ASSERT_TRUE(d.ok) << d.log();
    for (const auto& line : d.lines) EXPECT_EQ(line.rfind("error:", 0), std::string::npos) << line;

    std::ifstream rf(ref);
    const kv::Value reference = json(std::string((std::istreambuf_iterator<char>(rf)), {}));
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
        compare(*ov, rv, key, diffs);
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
    const Bytes file = readFile(ddd);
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
