// Whole vehicle-unit downloads through our decoder and Normalize: a
// synthetic week of two drivers sharing the vehicle, each generation of the
// unit, and the real sample downloads when they are present.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "decoder/decode.h"
#include "decoder/synth/vu_writer.h"
#include "engine/analysis/analyze.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"
#include "shared_week.h"
#include "timeline_builder.h"  // prints values as JSON in failures

using namespace kv;
using kvtest::sharedWeek;

namespace {

using Bytes = std::vector<uint8_t>;

// One warning per line, so an empty string means there were no warnings and a failed comparison
// prints their texts.
std::string warningsOf(const Record& s) {
    std::string out;
    for (const auto& w : orList(s.at("warnings"))) out += str(w) + "\n";
    return out;
}

// Decodes the file and hands the raw record to Normalize as a vehicle unit. An empty Record means
// the decoder refused the file, so callers check empty() before they read a key. The decoder's log
// lines are appended to log in either case.
Record normalizeBytes(const Bytes& file, std::string& log) {
    ddd::Log l(false);
    Record raw;
    // The result is held back until the log lines are copied, because a refused file is exactly
    // when the caller prints them.
    const bool ok = ddd::decodeVu(file, raw, l);
    for (const auto& line : l.lines()) log += line + "\n";
    if (!ok) return {};
    return Normalize("vu", raw);
}

}  // namespace

TEST(VuPipeline, TwoDriversShareTheVehicleForAWeek) {
    // The generation is a number for the first two and a string for the third, hence a Value here
    // and pyStr for the trace text.
    for (const Value& generation : {Value(1), Value(2), Value("2v2")}) {
        SCOPED_TRACE("generation " + pyStr(generation));
        Bytes file;
        std::string err, log;
        // A failed ASSERT leaves the whole test, so the generations after it are not tried.
        ASSERT_TRUE(synth::writeVu(sharedWeek(generation), file, err)) << err;
        Record s = normalizeBytes(file, log);
        ASSERT_FALSE(s.empty()) << log;
        EXPECT_EQ(warningsOf(s), "");
        EXPECT_EQ(orList(s.at("days")).size(), 7u);
        // Two drivers with five days each and two insertions a day: 2 x 5 x 2 = 20.
        EXPECT_EQ(orList(s.at("card_iw")).size(), 20u);

        // Each driver gets his own analysis of his five days.
        const List& drivers = orList(s.at("drivers"));
        ASSERT_EQ(drivers.size(), 2u);
        // A set, because the order of the drivers is not part of the check. The size check above
        // rules out a repeated driver that the set would hide.
        std::set<std::string> names;
        for (const auto& d : drivers) {
            names.insert(str(get(d, "driver")) + " " + str(get(d, "driver_card")));
            EXPECT_EQ(get(d, "days"), Value(5));
            // The unit's single infringement, checked further down, must not be charged to either
            // driver.
            EXPECT_EQ(get(d, "summary", "bad"), Value(0));
        }
        EXPECT_EQ(names, (std::set<std::string>{"Иван Иванов BG00000012345600", "Петър Петров BG00000065432100"}));

        // Four daily rests of 13 hours each, all regular.
        const List& rests = orList(get(s, "rest_report", "rests"));
        // Five days leave four gaps per driver, so 2 x 4 = 8 rests, and 13 hours are 780 minutes.
        EXPECT_EQ(rests.size(), 8u);
        for (const auto& r : rests) {
            EXPECT_EQ(get(r, "minutes"), Value(780));
            EXPECT_EQ(get(r, "status"), Value("ok"));
        }
        EXPECT_EQ(get(s, "rest_report", "summary", "daily"), Value(8));
        EXPECT_EQ(orList(get(s, "time_report", "periods")).size(), 10u);

        // One session per card and day, each with its country entries.
        const List& wps = orList(s.at("work_periods"));
        EXPECT_EQ(wps.size(), 10u);
        for (const auto& w : wps) {
            EXPECT_EQ(get(w, "missing"), Value(false)) << toJSON(w);
            // This counts card insertions, not records: ten records of two insertions account for
            // the 20 entries in card_iw.
            EXPECT_EQ(get(w, "sessions"), Value(2));
        }

        // Exactly one infringement: the half hour without a card.
        const List& violations = orList(get(s, "time_report", "violations"));
        // This has to be an ASSERT, because violations[0] is read right after it.
        ASSERT_EQ(violations.size(), 1u) << toJSON(Value(violations));
        const Value& v = violations[0];
        EXPECT_EQ(get(v, "rule"), Value("drive_without_card"));
        EXPECT_EQ(get(v, "time"), Value("2024-03-06T17:30:00Z"));
        EXPECT_EQ(get(v, "end"), Value("2024-03-06T18:00:00Z"));
        // From 17:30 to 18:00 in minutes; the text below shows the same span as 0:30.
        EXPECT_EQ(get(v, "actual"), Value(30));
        EXPECT_EQ(get(v, "severity"), Value("bad"));
        EXPECT_EQ(get(v, "text"), Value("Шофиране без карта в слота на водача: 0:30 ч"));
        EXPECT_EQ(get(v, "eu"), Value("VSI"));
        EXPECT_EQ(get(v, "fine_bgn"), Value(500));
        // With no card in the slot there is nobody to name, so the key must be absent, not just
        // empty.
        EXPECT_FALSE(v.asRecord().has("driver"));
        EXPECT_EQ(get(s, "time_report", "summary", "bad"), Value(1));
        EXPECT_EQ(get(s, "time_report", "summary", "per_driver"), Value(true));
    }
}

// Normalize has already stored an analysis in the summary, so this second run must overwrite it.
// Anything appended instead, such as a repeated violation, would change the JSON. The first text
// is taken beforehand because AnalyzeVU changes s in place.
TEST(VuPipeline, AnalysingAgainReplacesTheAnalysis) {
    Bytes file;
    std::string err, log;
    ASSERT_TRUE(synth::writeVu(sharedWeek(Value("2v2")), file, err)) << err;
    Record s = normalizeBytes(file, log);
    ASSERT_FALSE(s.empty()) << log;
    const std::string first = toJSON(Value(s));
    AnalyzeVU(s);
    EXPECT_EQ(toJSON(Value(s)), first);
}

// Calls AnalyzeVU directly on a hand-made summary that has no days key, so the analysis has to
// cope with a card session that has no timeline behind it.
TEST(VuPipeline, UnitWithoutDays) {
    Record s;
    s.set("kind", "vu");
    s.set("warnings", List{});
    s.set("card_iw", List{Value(Record{{"card", Record{{"number", "BG1"}}},
                                       {"inserted", "2024-03-04T06:00:00Z"},
                                       {"withdrawn", "2024-03-04T08:00:00Z"},
                                       {"slot", "Шофьор"},
                                       {"name", "Ivan"}})});
    AnalyzeVU(s);
    EXPECT_EQ(warningsOf(s), "");
    // Only a session record: the card was in, nothing was recorded.
    const List& wps = orList(s.at("work_periods"));
    ASSERT_EQ(wps.size(), 1u);
    // There are no place entries in this summary, so the session has no country at its end.
    EXPECT_EQ(get(wps[0], "end_state"), Value("missing"));
    EXPECT_TRUE(orList(s.at("drivers")).empty());
    EXPECT_EQ(toJSON(s.at("rest_report")), "{}");
    // The empty skeleton plus the country check's finding for that session.
    const Value& tr = s.at("time_report");
    EXPECT_TRUE(orList(get(tr, "periods")).empty());
    EXPECT_TRUE(orList(get(tr, "weeks")).empty());
    ASSERT_EQ(orList(get(tr, "violations")).size(), 1u);
    EXPECT_EQ(get(tr, "violations", 0, "rule"), Value("missing_country"));
    EXPECT_EQ(get(tr, "violations", 0, "driver_card"), Value("BG1"));
}

// ------------------------------------------------------------ real samples

namespace {

// Base names shared by two folders: vu holds the download as .ddd and reference holds its decode
// as .json, so a new name needs both files.
const char* kSampleUnits[] = {"es-vu-gen1-4449KCW-2022", "es-vu-gen1-4449KCW-2023", "es-vu-gen1-5104JNL",
                              "pl-vu-gen2v2"};

// Returns false only when the file cannot be opened; an empty file gives true and an empty string.
// Binary mode keeps the bytes unchanged on platforms that translate line ends.
bool readFile(const std::filesystem::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Every card the unit saw has its own analysis in drivers.
void expectEveryCardAnalysed(const Record& s) {
    std::set<std::string> analysed;
    for (const auto& d : orList(s.at("drivers"))) analysed.insert(str(get(d, "driver_card")));
    for (const auto& iw : orList(s.at("card_iw"))) {
        const std::string& number = str(get(iw, "card", "number"));
        if (!number.empty()) {
            EXPECT_TRUE(analysed.count(number)) << "card " << number << " has no analysis";
        }
    }
}

}  // namespace

TEST(VuPipeline, SampleUnits) {
    const std::filesystem::path dir = KV_SAMPLES_DIR;
    // Without the folder the test is skipped, but once the folder exists each listed sample must
    // be in it.
    if (!std::filesystem::exists(dir / "vu")) GTEST_SKIP() << "sample unit downloads not found in " << dir;
    for (const char* name : kSampleUnits) {
        SCOPED_TRACE(name);
        std::string bytes;
        if (!readFile(dir / "vu" / (std::string(name) + ".ddd"), bytes)) {
            ADD_FAILURE() << "missing sample " << name;
            // Goes on to the next sample, so one absent file does not hide the results of the
            // others.
            continue;
        }
        std::string log;
        Record s = normalizeBytes(Bytes(bytes.begin(), bytes.end()), log);
        ASSERT_FALSE(s.empty()) << "our decoder refused the sample:\n" << log;
        EXPECT_EQ(warningsOf(s), "");
        EXPECT_FALSE(orList(s.at("days")).empty());
        // The two lists may be empty, so only their kind is checked, while the reports must have
        // content.
        for (const char* key : {"work_periods", "drivers"}) EXPECT_TRUE(s.at(key).isList()) << key;
        for (const char* key : {"rest_report", "time_report"}) EXPECT_TRUE(truthy(s.at(key))) << key;

        expectEveryCardAnalysed(s);
    }
}

// Feeds stored JSON decodes to Normalize and leaves our decoder out. A sample that passes here but
// fails in SampleUnits therefore points to the decoding step.
TEST(VuPipeline, SampleReferenceDecodes) {
    const std::filesystem::path dir = std::filesystem::path(KV_SAMPLES_DIR) / "reference";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "reference decodes not found in " << dir;
    for (const char* name : kSampleUnits) {
        SCOPED_TRACE(name);
        std::string text;
        if (!readFile(dir / (std::string(name) + ".json"), text)) {
            ADD_FAILURE() << "missing reference decode " << name;
            continue;
        }
        Value raw;
        ASSERT_TRUE(parseJSON(text, raw));
        Record s = Normalize("vu", raw.asRecord());
        EXPECT_EQ(warningsOf(s), "");
        for (const char* key : {"rest_report", "time_report"}) EXPECT_TRUE(truthy(s.at(key))) << key;
        expectEveryCardAnalysed(s);
    }
}
