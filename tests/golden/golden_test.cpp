// Golden summaries: the whole summary of each synthetic download (the demo
// files and the downloads the other tests build), as the host makes it with
// the real decoder, compared with the committed file in synthetic/; and the
// summaries of the real sample downloads, compared with files kept outside
// the repository (see README.md). KV_GOLDEN_UPDATE=1 rewrites them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../decoder/card_description.h"
#include "../decoder/vu_description.h"
#include "../engine/card_period.h"
#include "../engine/fortnight_card.h"
#include "../engine/shared_week.h"
#include "common/json.h"
#include "decoder/synth/card_writer.h"
#include "decoder/synth/vu_writer.h"
#include "engine/engine.h"
#include "golden_support.h"
#include "host/decoder_runner.h"
#include "host/intake.h"

namespace fs = std::filesystem;

namespace {

bool updating() {
    const char* v = std::getenv("KV_GOLDEN_UPDATE");
    return v && std::string(v) == "1";
}

// The compact JSON the host sends, one key or element a line, so a changed
// value shows as a changed line.
std::string pretty(const std::string& compact) {
    std::string out;
    int depth = 0;
    bool inString = false, escaped = false;
    auto newline = [&] { out += '\n' + std::string(size_t(depth) * 2, ' '); };
    for (size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (inString) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                out += c;
                break;
            case '{':
            case '[':
                if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
                    out += c;
                    out += compact[++i];
                    break;
                }
                out += c;
                ++depth;
                newline();
                break;
            case '}':
            case ']':
                --depth;
                newline();
                out += c;
                break;
            case ',':
                out += c;
                newline();
                break;
            case ':': out += ": "; break;
            default: out += c;
        }
    }
    return out + '\n';
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t s = 0;
    while (s < text.size()) {
        size_t e = text.find('\n', s);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(s, e - s));
        s = e + 1;
    }
    return out;
}

// Where two texts part: the common head and tail left out, at most a screen
// of the lines that differ on each side.
std::string difference(const std::string& want, const std::string& got) {
    const std::vector<std::string> a = lines(want), b = lines(got);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    std::string out = "first difference at line " + std::to_string(head + 1) + "\n";
    auto side = [&](const std::vector<std::string>& l, char mark) {
        const size_t end = l.size() - tail;
        for (size_t i = head; i < end && i < head + 25; ++i) out += std::string(1, mark) + " " + l[i] + "\n";
        if (end > head + 25) out += std::string(1, mark) + " ... " + std::to_string(end - head - 25) + " more\n";
    };
    side(a, '-');
    side(b, '+');
    return out;
}

using golden::readText;
using golden::writeText;

// Compares a summary with its golden file. A missing golden fails when
// mustExist (the committed ones) and is recorded otherwise (the local ones).
void checkGolden(const fs::path& file, const kv::Value& summary, bool mustExist) {
    const std::string got = pretty(kv::toJSON(summary));
    if (updating()) {
        ASSERT_TRUE(writeText(file, got)) << "cannot write " << file;
        std::printf("golden rewritten: %s\n", file.string().c_str());
        return;
    }
    if (!fs::exists(file)) {
        ASSERT_FALSE(mustExist) << file << " is missing; KV_GOLDEN_UPDATE=1 writes it";
        ASSERT_TRUE(writeText(file, got)) << "cannot write " << file;
        std::printf("golden recorded: %s\n", file.string().c_str());
        return;
    }
    const std::string want = readText(file);
    EXPECT_TRUE(want == got) << file << " differs from the summary made now (- golden, + now):\n"
                             << difference(want, got)
                             << "If the change is intended, rerun with KV_GOLDEN_UPDATE=1 and review the diff.";
}

// The host's decoder runner on the real dddparser, in a folder without keys,
// so the summaries do not depend on what lies beside the build.
const kvhost::DecoderRunner& runner() {
    static const kvhost::DecoderRunner r = [] {
        const fs::path dir = fs::temp_directory_path() / "kv-golden-nokeys";
        std::error_code ec;
        fs::create_directories(dir, ec);
        kvhost::DecoderRunner d(dir.string());
#ifdef _WIN32
        d.setBinary(std::string(KV_BIN_DIR) + "/dddparser.exe");
#else
        d.setBinary(std::string(KV_BIN_DIR) + "/dddparser");
#endif
        return d;
    }();
    return r;
}

// The summary the host answers for a download (empty, with a failure, when
// it refuses the file).
kv::Record hostSummary(const std::string& fileName, const std::string& bytes, const std::string& kind) {
    kvhost::FilePart part;
    part.field = "file";
    part.fileName = fileName;
    part.data = bytes;
    part.size = bytes.size();
    auto r = kvhost::processFile(runner(), part, kind);
    if (const auto* e = std::get_if<kvhost::ApiError>(&r)) {
        ADD_FAILURE() << fileName << ": " << e->code << " " << e->msg;
        return {};
    }
    return std::get<kvhost::Processed>(r).summary;
}

using Writer = bool (*)(const kv::Value&, std::vector<uint8_t>&, std::string&);

std::string written(Writer write, const kv::Value& description) {
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_TRUE(write(description, out, err)) << err;
    return std::string(out.begin(), out.end());
}

struct Synthetic {
    const char* name;
    const char* kind;
    std::function<kv::Value()> description;
};

void PrintTo(const Synthetic& c, std::ostream* os) { *os << c.name; }

const std::vector<Synthetic>& synthetics() {
    static const std::vector<Synthetic> cases{
        {"demo-card", "card", [] { return synth::demoCardDescription(); }},
        {"demo-vu", "vu", [] { return synth::demoVuDescription(); }},
        {"fortnight-card", "card", [] { return kvtest::fortnightCardDescription(); }},
        {"period-card", "card", [] { return cardperiod::description(0, 27); }},
        {"period-vu", "vu", [] { return cardperiod::unitDescription(0, 13); }},
        {"full-card-gen1", "card", [] { return cardtest::fullCardDescription(kv::Value(1)); }},
        {"full-card-gen2", "card", [] { return cardtest::fullCardDescription(kv::Value(2)); }},
        {"full-card-gen2v2", "card", [] { return cardtest::fullCardDescription(kv::Value("2v2")); }},
        {"full-vu-gen1", "vu", [] { return ddtest::json(vutest::fullUnitDescription("1")); }},
        {"full-vu-gen2", "vu", [] { return ddtest::json(vutest::fullUnitDescription("2")); }},
        {"full-vu-gen2v2", "vu", [] { return ddtest::json(vutest::fullUnitDescription("\"2v2\"")); }},
        {"shared-week-vu-gen1", "vu", [] { return kvtest::sharedWeek(kv::Value(1)); }},
        {"shared-week-vu-gen2", "vu", [] { return kvtest::sharedWeek(kv::Value(2)); }},
        {"shared-week-vu-gen2v2", "vu", [] { return kvtest::sharedWeek(kv::Value("2v2")); }},
    };
    return cases;
}

const fs::path kSynthetic = fs::path(KV_SOURCE_DIR) / "tests" / "golden" / "synthetic";

class SyntheticGolden : public ::testing::TestWithParam<Synthetic> {};

TEST_P(SyntheticGolden, SummaryIsUnchanged) {
    const Synthetic& c = GetParam();
    const std::string bytes =
        written(std::string(c.kind) == "card" ? Writer(synth::writeCard) : Writer(synth::writeVu), c.description());
    ASSERT_FALSE(bytes.empty());
    const kv::Record s = hostSummary(std::string(c.name) + ".ddd", bytes, c.kind);
    ASSERT_FALSE(s.empty());
    checkGolden(kSynthetic / (std::string(c.name) + ".json"), kv::Value(s), true);
}

INSTANTIATE_TEST_SUITE_P(Downloads, SyntheticGolden, ::testing::ValuesIn(synthetics()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

// Two overlapping downloads of one card, merged as the merge route does.
TEST(MergedGolden, OverlappingCardDownloadsAreUnchanged) {
    std::vector<kv::Record> parts;
    for (auto [first, last] : {std::pair{0, 20}, std::pair{14, 34}}) {
        const std::string name = "period-" + std::to_string(first) + ".ddd";
        parts.push_back(hostSummary(name, written(synth::writeCard, cardperiod::description(first, last)), "card"));
        ASSERT_FALSE(parts.back().empty());
    }
    const kv::MergeResult m = kv::Merge(parts);
    ASSERT_TRUE(m.ok) << m.error.message;
    checkGolden(kSynthetic / "merged-period-card.json", kv::Value(m.summary), true);
}

// Every committed golden belongs to a case above, so a renamed case leaves
// no stale file behind.
TEST(SyntheticGoldenFiles, EachBelongsToACase) {
    std::vector<std::string> known{"merged-period-card.json"};
    for (const Synthetic& c : synthetics()) known.push_back(std::string(c.name) + ".json");
    for (const auto& e : fs::directory_iterator(kSynthetic)) {
        const std::string n = e.path().filename().string();
        EXPECT_NE(std::find(known.begin(), known.end(), n), known.end()) << "no case writes " << e.path();
    }
}

// The real samples: the reference decoder's output through Normalize, and
// the download itself through our decoder and the host. Their goldens are
// written on the first run into a folder git ignores (or KV_GOLDEN_SAMPLES_DIR)
// and compared on every later run.
using golden::Sample;
using golden::kSamples;
using golden::samplesGoldenDir;

class SampleGolden : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleGolden, SummariesAreUnchanged) {
    const Sample& c = GetParam();
    const fs::path samples(KV_SAMPLES_DIR);
    const fs::path reference = samples / "reference" / (std::string(c.name) + ".json");
    const fs::path download = samples / c.kind / (std::string(c.name) + ".ddd");
    if (!fs::exists(reference) || !fs::exists(download))
        GTEST_SKIP() << "sample " << c.name << " not found in " << samples;

    kv::Value raw;
    kv::JsonError err;
    ASSERT_TRUE(kv::parseJSON(readText(reference), raw, &err) && raw.isRecord()) << reference << ": " << err.message;
    checkGolden(samplesGoldenDir() / "reference" / (std::string(c.name) + ".json"),
                kv::Value(kv::Normalize(c.kind, raw.asRecord())), false);

    const kv::Record s = hostSummary(download.filename().string(), readText(download), c.kind);
    ASSERT_FALSE(s.empty());
    checkGolden(samplesGoldenDir() / "decoded" / (std::string(c.name) + ".json"), kv::Value(s), false);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleGolden, ::testing::ValuesIn(kSamples), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

// The printer keeps strings whole (brackets, commas and escaped quotes in
// them) and empty containers on one line.
TEST(GoldenPrinter, SplitsOnlyOutsideStrings) {
    EXPECT_EQ(pretty(R"({"a":[1,{}],"b":"x,{\"y\"}:[]","c":[]})"),
              "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": \"x,{\\\"y\\\"}:[]\",\n  \"c\": []\n}\n");
}

}  // namespace
