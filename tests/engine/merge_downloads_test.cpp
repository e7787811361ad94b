// Merging real decoded downloads: synthetic card downloads of overlapping,
// adjacent and distant periods against one download of the whole period, and
// the real sample downloads (skipped when the samples are absent).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "card_period.h"
#include "common/json.h"
#include "engine/analysis/analyze.h"
#include "engine/core/segments.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"

using namespace kv;

namespace {

namespace fs = std::filesystem;

// The keys a merge must reproduce from one download of the whole period.
const char* const kListKeys[] = {"places", "vehicles", "events", "faults", "controls", "specific_conditions",
                                 "gnss", "borders", "loads"};
const char* const kAnalysisKeys[] = {"work_periods", "rest_report", "time_report"};

// The days without the daily presence counter: the card counts days from
// the first one it holds, so two downloads number the same day differently.
std::string daysWithoutCounter(const Record& summary) {
    // Works on copies, so the summary stays whole for later comparisons. toJSON() writes keys in
    // byte order, so equal days give equal text whatever order their keys were set in.
    List days;
    for (const Record* d : daysOf(summary)) {
        Record copy = *d;
        copy.erase("presence_counter");
        days.emplace_back(std::move(copy));
    }
    return toJSON(Value(std::move(days)));
}

// Day numbers of the synthetic card, both ends included: {0, 41} is 42 days.
struct Period {
    int first, last;
};

// Checks with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; after a failure the caller goes on with whatever record came out.
Record summaryOf(Period p) {
    std::vector<uint8_t> bytes = cardperiod::download(p.first, p.last);
    EXPECT_FALSE(bytes.empty()) << "synthetic card " << p.first << ".." << p.last;
    Record s = cardperiod::summary(bytes, "card-" + std::to_string(p.first) + ".ddd");
    EXPECT_FALSE(s.empty()) << "decoding synthetic card " << p.first << ".." << p.last;
    return s;
}

// The whole download as the merge of downloads that ended on the given days
// can know it: those days end at their last change (a download proves
// nothing after it), and the analysis made again.
Record cutAt(const Record& whole, const std::vector<int>& lastDays) {
    if (lastDays.empty()) return whole;
    Record w = whole;
    // The list and its records are edited in place through pointers into w; an element that is not
    // a record gives a null day and is skipped.
    for (Value& v : *w["days"].list()) {
        Record* day = v.record();
        for (int d : lastDays)
            if (day && str(day->at("date")) == cardperiod::dateOf(d)) endDayAt(*day, 0, false);
    }
    // The reports in w were made from the uncut days, so without this they would disagree with the
    // days just shortened.
    AnalyzeCard(w);
    return w;
}

// A file that cannot be opened gives an empty vector, not an error. Binary mode keeps the bytes
// from being changed by line-end conversion.
std::vector<uint8_t> readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

// A sample download decoded and normalized as the host would hand it to
// Merge; an empty record (with a test failure) when it does not decode.
Record sampleSummary(const std::string& relPath, const std::string& kind) {
    const fs::path path = fs::path(KV_SAMPLES_DIR) / relPath;
    std::vector<uint8_t> bytes = readFile(path);
    Record raw;
    ddd::Log log(false);
    const bool ok = kind == "card" ? ddd::decodeCard(bytes, raw, log) : ddd::decodeVu(bytes, raw, log);
    EXPECT_TRUE(ok) << relPath << " does not decode";
    if (!ok) return {};
    Record s = Normalize(kind, raw);
    // These keys do not come from the decoder. A merge lists file_name, adds up file_size and
    // combines parser_notes and keys_loaded, so they are set before the summary is handed on.
    s.set("parser_notes", List{});
    s.set("file_name", path.filename().string());
    s.set("file_size", int64_t(bytes.size()));
    s.set("keys_loaded", false);
    return s;
}

// One absent file is enough for false, and the caller then skips its test.
bool samplesPresent(std::initializer_list<const char*> relPaths) {
    for (const char* p : relPaths)
        if (!fs::exists(fs::path(KV_SAMPLES_DIR) / p)) return false;
    return true;
}

// A set of YYYY-MM-DD texts is free of repeats and in date order, as such dates sort as text the
// way they follow in time.
std::set<std::string> datesOf(const Record& summary) {
    std::set<std::string> out;
    for (const Record* d : daysOf(summary)) out.insert(str(d->at("date")));
    return out;
}

}  // namespace

// Each case splits the 42 days into downloads, merges them in the given upload order and expects
// the days, lists and reports of the single download.
TEST(MergeDownloads, CardDownloadsGiveTheAnalysisOfOneDownload) {
    const Record wholeDownload = summaryOf({0, 41});
    ASSERT_EQ(daysOf(wholeDownload).size(), 42u);
    // Without this check two empty analyses would compare equal and the test would prove nothing.
    ASSERT_FALSE(orList(wholeDownload.at("work_periods")).empty()) << "the comparison needs an analysed whole period";
    ASSERT_TRUE(get(wholeDownload, "rest_report").isRecord());
    struct Case {
        const char* name;
        std::vector<Period> uploads;  // in upload order
        size_t gaps, holes;
        std::vector<int> cut;  // last days of a download that no other download holds
    } cases[] = {
        {"two overlapping by a week", {{0, 27}, {21, 41}}, 0, 0, {}},
        {"newest uploaded first", {{21, 41}, {0, 27}}, 0, 0, {}},
        {"three overlapping, shuffled", {{14, 34}, {0, 20}, {28, 41}}, 0, 0, {}},
        {"one inside another", {{0, 41}, {7, 20}}, 0, 0, {}},
        {"touching on one day", {{0, 20}, {20, 41}}, 0, 0, {}},
        {"adjacent: consecutive days", {{0, 20}, {21, 41}}, 0, 0, {20}},
        {"three adjacent, shuffled", {{28, 41}, {0, 13}, {14, 27}}, 0, 0, {13, 27}},
    };
    for (const auto& c : cases) {
        // Day 20 of {0, 20} and {21, 41} is known from a download that ended on it, so the
        // expected summary must end it at its last change as well. With {0, 20} and {20, 41} the
        // later download holds day 20 too, and nothing is cut.
        const Record whole = cutAt(wholeDownload, c.cut);
        std::vector<Record> files;
        for (Period p : c.uploads) files.push_back(summaryOf(p));
        MergeResult r = Merge(files);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error.message;
        const Record& m = r.summary;
        EXPECT_EQ(daysWithoutCounter(m), daysWithoutCounter(whole)) << c.name;
        for (const char* key : kListKeys) EXPECT_EQ(toJSON(m.at(key)), toJSON(whole.at(key))) << c.name << ": " << key;
        for (const char* key : kAnalysisKeys)
            EXPECT_EQ(toJSON(m.at(key)), toJSON(whole.at(key))) << c.name << ": " << key;
        EXPECT_EQ(toJSON(m.at("identity")), toJSON(whole.at("identity"))) << c.name;
        EXPECT_EQ(orList(get(m, "merge", "gaps")).size(), c.gaps) << c.name;
        EXPECT_EQ(orList(get(m, "merge", "files")).size(), c.uploads.size()) << c.name;
        const Value& pc = m.at("place_coverage");
        EXPECT_EQ(orList(get(pc, "holes")).size(), c.holes) << c.name;
        EXPECT_EQ(get(pc, "full"), Value(c.holes > 0)) << c.name;
        EXPECT_EQ(get(pc, "count"), get(whole, "place_coverage", "count")) << c.name;
        // checkable is a list of [from, to] pairs. Index 0, 0 is the start of the first pair and
        // -1, 1 the end of the last, so the cover must reach from midnight of day 0 to the last
        // second of day 41.
        EXPECT_EQ(get(pc, "checkable", 0, 0), Value(cardperiod::dateOf(0) + "T00:00:00Z")) << c.name;
        EXPECT_EQ(get(pc, "checkable", -1, 1), Value(cardperiod::dateOf(41) + "T23:59:59Z")) << c.name;
    }
}

TEST(MergeDownloads, DistantCardDownloadsReportTheGap) {
    Record early = summaryOf({0, 13}), late = summaryOf({28, 41});
    MergeResult r = Merge({late, early});
    ASSERT_TRUE(r.ok) << r.error.message;
    const Record& m = r.summary;
    EXPECT_EQ(daysOf(m).size(), 28u);
    // A gap is bounded by days that are held, the last before it and the first after it, so it
    // names days 13 and 28, not 14 and 27.
    EXPECT_EQ(toJSON(get(m, "merge", "gaps")),
              R"([{"from":")" + cardperiod::dateOf(13) + R"(","to":")" + cardperiod::dateOf(28) + R"("}])");
    // A hole is the same stretch in exact time: from the last second of day 13 to midnight at the
    // start of day 28.
    EXPECT_EQ(toJSON(get(m, "place_coverage", "holes")), R"([{"from":")" + cardperiod::dateOf(13) +
                                                               R"(T23:59:59Z","to":")" + cardperiod::dateOf(28) +
                                                               R"(T00:00:00Z"}])");
    EXPECT_EQ(get(m, "place_coverage", "full"), Value(true));
    // With no day in common no place is held twice, so the joined list is as long as both
    // together.
    EXPECT_EQ(orList(m.at("places")).size(), orList(early.at("places")).size() + orList(late.at("places")).size());
}

TEST(MergeDownloads, OneMissingDayIsAGap) {
    // The smallest gap: day 21 alone is missing, and the bounds are 20 and 22. Downloads ending on
    // day 20 and starting on day 21 report none.
    MergeResult r = Merge({summaryOf({0, 20}), summaryOf({22, 41})});
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(toJSON(get(r.summary, "merge", "gaps")),
              R"([{"from":")" + cardperiod::dateOf(20) + R"(","to":")" + cardperiod::dateOf(22) + R"("}])");
    EXPECT_EQ(toJSON(get(r.summary, "place_coverage", "holes")),
              R"([{"from":")" + cardperiod::dateOf(20) + R"(T23:59:59Z","to":")" + cardperiod::dateOf(22) +
                  R"(T00:00:00Z"}])");
}

TEST(MergeDownloads, UnitDownloadsOfAdjacentPeriodsGiveTheAnalysisOfOneDownload) {
    const Record whole = cardperiod::unitSummary(0, 27);
    ASSERT_EQ(daysOf(whole).size(), 28u);
    ASSERT_FALSE(orList(whole.at("work_periods")).empty()) << "the comparison needs an analysed whole period";
    struct Case {
        const char* name;
        std::vector<Period> uploads;
        // nullptr marks the case with a missing day, whose gap depends on dateOf() and is built in
        // the loop.
        const char* gaps;  // the merged gaps as JSON
    } cases[] = {
        {"adjacent", {{0, 13}, {14, 27}}, "[]"},
        {"overlapping", {{14, 27}, {0, 20}}, "[]"},
        {"one day missing", {{0, 13}, {15, 27}}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<Record> files;
        for (Period p : c.uploads) files.push_back(cardperiod::unitSummary(p.first, p.last));
        MergeResult r = Merge(files);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error.message;
        const Record& m = r.summary;
        if (!c.gaps) {
            EXPECT_EQ(toJSON(get(m, "merge", "gaps")), R"([{"from":")" + cardperiod::dateOf(13) + R"(","to":")" +
                                                           cardperiod::dateOf(15) + R"("}])")
                << c.name;
            // With day 14 missing the reports cannot be expected to equal those of the whole
            // period, so that comparison is left out.
            continue;
        }
        EXPECT_EQ(toJSON(get(m, "merge", "gaps")), c.gaps) << c.name;
        // Compares the number of days alone, not their contents.
        EXPECT_EQ(toJSON(Value(List(daysOf(m).size()))), toJSON(Value(List(daysOf(whole).size())))) << c.name;
        for (const char* key : kAnalysisKeys)
            EXPECT_EQ(toJSON(m.at(key)), toJSON(whole.at(key))) << c.name << ": " << key;
    }
}

TEST(MergeDownloads, SampleVehicleDownloadsOfOneVehicle) {
    const char* a = "vu/es-vu-gen1-4449KCW-2022.ddd";
    const char* b = "vu/es-vu-gen1-4449KCW-2023.ddd";
    if (!samplesPresent({a, b})) GTEST_SKIP() << "sample downloads absent from " << KV_SAMPLES_DIR;
    const Record older = sampleSummary(a, "vu"), newer = sampleSummary(b, "vu");
    // sampleSummary() returns an empty record after a failed decode; stopping here keeps front()
    // and back() below from being called on an empty list of days.
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(newer.empty());
    ASSERT_FALSE(daysOf(older).empty());
    ASSERT_FALSE(daysOf(newer).empty());

    // Given newest first, so that the order of merge.files below comes from the merge and not from
    // the upload.
    MergeResult r = Merge({newer, older});
    ASSERT_TRUE(r.ok) << r.error.message;
    const Record& m = r.summary;

    // Both periods, oldest download first, and the stretch between them.
    const std::string olderFrom = str(daysOf(older).front()->at("date")), olderTo = str(daysOf(older).back()->at("date"));
    const std::string newerFrom = str(daysOf(newer).front()->at("date")), newerTo = str(daysOf(newer).back()->at("date"));
    // Precondition of the gap expected below: the older period must end before the newer one
    // starts.
    ASSERT_LT(olderTo, newerFrom);
    const List& files = orList(get(m, "merge", "files"));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(get(files[0], "name"), Value("es-vu-gen1-4449KCW-2022.ddd"));
    EXPECT_EQ(get(files[0], "from"), Value(olderFrom));
    EXPECT_EQ(get(files[0], "to"), Value(olderTo));
    EXPECT_EQ(get(files[1], "from"), Value(newerFrom));
    EXPECT_EQ(get(files[1], "to"), Value(newerTo));
    // A unit's download moment is its overview.current_time.
    EXPECT_EQ(get(files[1], "download"), get(newer, "overview", "current_time"));
    EXPECT_EQ(toJSON(get(m, "merge", "gaps")), R"([{"from":")" + olderTo + R"(","to":")" + newerFrom + R"("}])");

    std::set<std::string> dates = datesOf(older);
    for (const auto& d : datesOf(newer)) dates.insert(d);
    // A vector, so that a date held twice or out of order in the merged days shows up against the
    // sorted set.
    std::vector<std::string> got;
    for (const Record* d : daysOf(m)) got.push_back(str(d->at("date")));
    EXPECT_EQ(got, std::vector<std::string>(dates.begin(), dates.end()));

    // The merged summary stands for the whole stretch: the download that preceded it is taken from
    // the older file, the VIN from the newer one.
    EXPECT_EQ(get(m, "overview", "last_download_time"), get(older, "overview", "last_download_time"));
    EXPECT_EQ(get(m, "overview", "vin"), get(newer, "overview", "vin"));
    EXPECT_FALSE(m.has("place_coverage"));
    const List& sessions = orList(m.at("card_iw"));
    // The exact number depends on how many sessions both downloads hold, so just its limits are
    // checked: no fewer than the newer file's, no more than both together.
    EXPECT_GE(sessions.size(), orList(newer.at("card_iw")).size());
    EXPECT_LE(sessions.size(), orList(newer.at("card_iw")).size() + orList(older.at("card_iw")).size());
    for (size_t i = 1; i < sessions.size(); ++i)
        EXPECT_GE(str(get(sessions[i - 1], "inserted")), str(get(sessions[i], "inserted"))) << i;
    EXPECT_EQ(m.at("file_name"), Value("Обединени 2 файла — " + str(get(m, "merge", "label"))));

    // The whole result is compared, so that nothing in it, the label and the file list included,
    // may depend on upload order.
    MergeResult again = Merge({older, newer});
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(toJSON(Value(again.summary)), toJSON(Value(m))) << "upload order changed the result";
}

TEST(MergeDownloads, SampleDownloadsOfDifferentCardsOrVehiclesAreRefused) {
    const char* kDifferent =
        "Файловете са от различни карти / превозни средства — обединяват се само изтегляния на една и съща карта "
        "или едно и също МПС.";
    struct Case {
        const char* a;
        const char* kindA;
        const char* b;
        const char* kindB;
    } cases[] = {
        {"card/es-card-gen1-2007.ddd", "card", "card/rus-card-gen1-aetr.ddd", "card"},
        {"card/es-card-gen1-2022.ddd", "card", "vu/es-vu-gen1-4449KCW-2022.ddd", "vu"},
        {"vu/es-vu-gen1-5104JNL.ddd", "vu", "vu/es-vu-gen1-4449KCW-2023.ddd", "vu"},
    };
    for (const auto& c : cases) {
        // GTEST_SKIP() returns from the test, so one absent sample also ends the cases after it.
        if (!samplesPresent({c.a, c.b})) GTEST_SKIP() << "sample downloads absent from " << KV_SAMPLES_DIR;
        MergeResult r = Merge({sampleSummary(c.a, c.kindA), sampleSummary(c.b, c.kindB)});
        EXPECT_FALSE(r.ok) << c.a << " + " << c.b;
        EXPECT_EQ(r.error.message, kDifferent) << c.a << " + " << c.b;
    }
}
