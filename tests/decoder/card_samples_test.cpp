// Each real card download decodes to the reference decode on every field.
// Allowed differences: "verified" (signatures are not checked yet, every
// block says false) and blocks absent from the file, which the reference
// writes with default values and we leave out.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "card_test_util.h"

using namespace cardtest;

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A value the reference writes for a block that is not in the file.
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

void compare(const kv::Value& ours, const kv::Value& ref, const std::string& path, std::vector<std::string>& diffs) {
    if (diffs.size() > 20) return;
    if (ours.isRecord() && ref.isRecord()) {
        for (const auto& [k, v] : ref.asRecord()) {
            if (k == "verified") continue;
            const kv::Value* o = ours.asRecord().find(k);
            if (!o) {
                diffs.push_back(path + "/" + k + ": missing");
                continue;
            }
            compare(*o, v, path + "/" + k, diffs);
        }
        for (const auto& [k, v] : ours.asRecord())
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
            compare(ours.asList()[i], ref.asList()[i], path + "/" + std::to_string(i), diffs);
        return;
    }
    if (ours.isNumber() && ref.isNumber()) {
        const double a = ours.isInt() ? double(ours.asInt()) : ours.asDouble();
        const double b = ref.isInt() ? double(ref.asInt()) : ref.asDouble();
        if (std::fabs(a - b) > 1e-9 * std::max(1.0, std::fabs(b)))
            diffs.push_back(path + ": " + kv::toJSON(ours) + " vs " + kv::toJSON(ref));
        return;
    }
    if (!(ours == ref)) diffs.push_back(path + ": " + kv::toJSON(ours) + " vs " + kv::toJSON(ref));
}

class CardSample : public ::testing::TestWithParam<const char*> {};

TEST_P(CardSample, MatchesTheReferenceDecode) {
    const fs::path dir = KV_SAMPLES_DIR;
    const fs::path ddd = dir / "card" / (std::string(GetParam()) + ".ddd");
    const fs::path ref = dir / "reference" / (std::string(GetParam()) + ".json");
    if (!fs::exists(ddd) || !fs::exists(ref)) GTEST_SKIP() << "sample " << ddd << " not available";
    const std::string bytes = slurp(ddd);
    const Decoded d = decode(Bytes(bytes.begin(), bytes.end()));
    ASSERT_TRUE(d.ok);
    for (const auto& l : d.lines) EXPECT_EQ(l.rfind("error", 0), std::string::npos) << l;

    const kv::Value ours = json(kv::toJSON(kv::Value(d.out)));  // numbers as the reference is read
    const kv::Value reference = json(slurp(ref));
    ASSERT_TRUE(reference.isRecord());
    std::vector<std::string> diffs;
    for (const auto& [key, block] : reference.asRecord()) {
        if (!ours.asRecord().has(key)) {
            EXPECT_TRUE(isDefault(block)) << key << " is in the reference with data but not in ours";
            continue;
        }
        compare(ours.asRecord().at(key), block, key, diffs);
    }
    for (const auto& [key, block] : ours.asRecord())
        if (!reference.asRecord().has(key)) diffs.push_back(key + ": block not in the reference");
    for (const auto& diff : diffs) ADD_FAILURE() << diff;

    // Every block says "verified": false until signatures are checked.
    for (const auto& [key, block] : ours.asRecord())
        if (const kv::Record* r = block.record(); r && r->has("verified"))
            EXPECT_EQ(r->at("verified"), kv::Value(false)) << key;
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
