// The card analysis pipeline: the order of its steps, the containment of a
// failing step, and whole downloads (a synthetic fortnight and the sample
// cards) through the real decoder and Normalize.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/decode.h"
#include "engine/analysis/analyze.h"
#include "engine/analysis/analyze_card.h"
#include "engine/engine.h"
#include "engine/json.h"
#include "engine/util.h"
#include "fortnight_card.h"
#include "timeline_builder.h"

using namespace kv;
using kvtest::TimelineBuilder;

namespace {

// A card summary with two working days; Monday's has no country entries.
Record cardSummary() {
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00, work 0:30, drive 4:00, rest 0:45, drive 4:00, rest 14:45");
    tl.add("Tue 06:00 work 0:30, drive 4:00, rest 0:45, drive 4:00, rest 2:00");
    Record s;
    s.set("kind", "card");
    s.set("days", tl.days());
    s.set("places", List{Record{{"time", tl.iso("Tue 06:00")}, {"country", "BG"}, {"is_begin", true}}});
    s.set("specific_conditions", List{});
    s.set("borders", List{});
    s.set("warnings", List{});
    return s;
}

std::vector<std::string> warnings(const Record& s) {
    std::vector<std::string> out;
    for (const Value& w : orList(s.at("warnings"))) out.push_back(str(w));
    return out;
}

std::vector<std::string> rules(const Value& report) {
    std::vector<std::string> out;
    for (const Value& v : orList(get(report, "violations"))) out.push_back(str(get(v, "rule")));
    return out;
}

bool decode(const std::vector<uint8_t>& bytes, Record& summary, std::string& err) {
    Record raw;
    ddd::Log log(false);
    if (!ddd::decodeCard(bytes, raw, log)) {
        for (const std::string& l : log.lines()) err += l + "\n";
        return false;
    }
    summary = Normalize("card", raw);
    return true;
}

}  // namespace

TEST(AnalyzeCard, StoresTheThreeResults) {
    Record s = cardSummary();
    AnalyzeCard(s);
    EXPECT_TRUE(warnings(s).empty());
    const List& wp = s.at("work_periods").asList();
    ASSERT_EQ(wp.size(), 2u);
    // Monday's period starts after the data start without a begin entry: "missing".
    EXPECT_EQ(get(wp[1], "begin_state"), Value("missing"));
    EXPECT_EQ(get(wp[0], "begin_state"), Value("ok"));
    EXPECT_TRUE(s.at("rest_report").asRecord().has("rests"));
    const Record& tr = s.at("time_report").asRecord();
    EXPECT_EQ(tr.at("periods").asList().size(), 2u);
    // The country check runs on the time report and its counters are redone.
    EXPECT_EQ(rules(s.at("time_report")), (std::vector<std::string>{"missing_country"}));
    EXPECT_EQ(str(get(tr, "violations", 0, "text")), "Не е въведена държава за начало и край на работния ден");
    EXPECT_EQ(get(tr, "summary", "bad"), Value(1));
    EXPECT_EQ(get(tr, "summary", "fine_bgn"), Value(100));
}

TEST(AnalyzeCard, WithoutDays) {
    Record s{{"kind", "card"}};
    AnalyzeCard(s);
    EXPECT_FALSE(s.has("warnings"));
    EXPECT_EQ(s.at("work_periods"), Value(List{}));
    EXPECT_EQ(toJSON(s.at("rest_report")), R"({"breaks":[],"rests":[],"summary":{},"violations":[]})");
    // The empty time report, finalized by the country checks.
    const Record& tr = s.at("time_report").asRecord();
    EXPECT_EQ(tr.at("periods"), Value(List{}));
    EXPECT_EQ(tr.at("violations"), Value(List{}));
    EXPECT_EQ(get(tr, "summary", "bad"), Value(0));
}

TEST(AnalyzeCard, CoverageValue) {
    // Checkable from Tuesday: Monday's missing begin entry was overwritten.
    Record from = cardSummary();
    from.set("place_coverage", Record{{"checkable_from", "2024-03-05T00:00:00Z"}});
    AnalyzeCard(from);
    EXPECT_EQ(get(from.at("work_periods"), 1, "begin_state"), Value("overwritten"));

    // A merged card's intervals come before checkable_from.
    Record merged = cardSummary();
    merged.set("place_coverage", Record{{"checkable", List{List{"2024-03-04T00:00:00Z", "2024-03-06T00:00:00Z"}}},
                                        {"checkable_from", "2024-03-05T00:00:00Z"}});
    AnalyzeCard(merged);
    EXPECT_EQ(get(merged.at("work_periods"), 1, "begin_state"), Value("missing"));

    // No coverage at all: never "overwritten".
    Record none = cardSummary();
    none.set("place_coverage", "not a record");
    AnalyzeCard(none);
    EXPECT_EQ(get(none.at("work_periods"), 1, "begin_state"), Value("missing"));
}

TEST(AnalyzeCard, AFailingStepCostsOnlyItsKey) {
    CardAnalysisSteps steps = cardAnalysisSteps();
    steps.restReport = [](const DayList&, const Ctx*) -> Record { throw std::runtime_error("broken rests"); };
    Record s = cardSummary();
    analyzeCardWith(s, steps);
    EXPECT_EQ(s.at("rest_report"), Value(Record{}));
    ASSERT_EQ(warnings(s).size(), 1u);
    EXPECT_EQ(warnings(s)[0], "Секция „Почивки“ не можа да се обработи: broken rests");
    EXPECT_EQ(s.at("work_periods").asList().size(), 2u);
    EXPECT_EQ(s.at("time_report").asRecord().at("periods").asList().size(), 2u);

    // The time report step reads the work periods back: a failed first step
    // leaves it an empty list, so no country violation.
    steps = cardAnalysisSteps();
    steps.workPeriods = [](const DayList&, const List&, const Value&) -> List {
        throw std::runtime_error("broken periods");
    };
    Record t = cardSummary();
    analyzeCardWith(t, steps);
    EXPECT_EQ(t.at("work_periods"), Value(List{}));
    EXPECT_EQ(warnings(t), (std::vector<std::string>{"Секция „Работни периоди“ не можа да се обработи: broken periods"}));
    const std::vector<std::string> r = rules(t.at("time_report"));
    EXPECT_EQ(std::find(r.begin(), r.end(), "missing_country"), r.end());

    steps = cardAnalysisSteps();
    steps.timeReport = [](const DayList&, const Record*, const Ctx*) -> Record { throw std::runtime_error("x"); };
    Record u = cardSummary();
    analyzeCardWith(u, steps);
    EXPECT_EQ(u.at("time_report"), Value(Record{}));
    EXPECT_EQ(warnings(u), (std::vector<std::string>{"Секция „Време за шофиране и работа“ не можа да се обработи: x"}));
}

TEST(AnalyzeCard, TheTimeReportTakesTheStoredRestReport) {
    CardAnalysisSteps steps = cardAnalysisSteps();
    steps.restReport = [](const DayList&, const Ctx*) {
        return Record{{"violations", List{Record{{"time", "2024-03-01T00:00:00Z"}, {"rule", "weekly_comp"},
                                                 {"severity", "bad"}}}}};
    };
    Record s = cardSummary();
    analyzeCardWith(s, steps);
    const std::vector<std::string> r = rules(s.at("time_report"));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), "weekly_comp");  // the earliest
}

TEST(AnalyzeCard, RunningTwiceReplacesTheResults) {
    Record s = cardSummary();
    AnalyzeCard(s);
    const std::string once = toJSON(Value(s));
    AnalyzeCard(s);
    EXPECT_EQ(toJSON(Value(s)), once);
}

TEST(CardPipeline, SyntheticFortnightGivesExactlyItsInfringements) {
    std::string err;
    const std::vector<uint8_t> bytes = kvtest::writeCardFile(kvtest::fortnightCardDescription(), err);
    ASSERT_FALSE(bytes.empty()) << err;
    Record s;
    ASSERT_TRUE(decode(bytes, s, err)) << err;
    EXPECT_TRUE(warnings(s).empty()) << toJSON(s.at("warnings"));
    EXPECT_EQ(s.at("work_periods").asList().size(), 9u);  // four days, then five

    const List& v = get(s, "time_report", "violations").asList();
    const std::vector<kvtest::ExpectedViolation> want = kvtest::fortnightViolations();
    ASSERT_EQ(v.size(), want.size()) << toJSON(Value(v));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].rule);
        EXPECT_EQ(get(v[i], "rule"), Value(want[i].rule));
        EXPECT_EQ(get(v[i], "eu"), want[i].eu);
        EXPECT_EQ(get(v[i], "fine_bgn"), Value(want[i].fineBgn));
        EXPECT_EQ(get(v[i], "time"), Value(want[i].time));
    }
    const Record& sum = get(s, "time_report", "summary").asRecord();
    EXPECT_EQ(sum.at("bad"), Value(4));
    EXPECT_EQ(sum.at("fine_bgn"), Value(800));
    EXPECT_EQ(sum.at("full_weeks"), Value(2));
    EXPECT_EQ(sum.at("extended_days"), Value(1));
    // The rest report holds only the continuous driving.
    EXPECT_EQ(rules(s.at("rest_report")), (std::vector<std::string>{"continuous_drive"}));
}

TEST(CardPipeline, SampleCardsAreFullyAnalysed) {
    const std::filesystem::path dir = std::filesystem::path(KV_SAMPLES_DIR) / "card";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample cards in " << dir;
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".ddd") continue;
        SCOPED_TRACE(e.path().filename().string());
        std::ifstream f(e.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        Record s;
        std::string err;
        ASSERT_TRUE(decode(bytes, s, err)) << err;
        ++seen;
        EXPECT_TRUE(warnings(s).empty()) << toJSON(s.at("warnings"));
        EXPECT_TRUE(s.at("work_periods").isList());
        for (const char* key : {"rest_report", "time_report"}) {
            const Record* r = s.at(key).record();
            ASSERT_NE(r, nullptr) << key;
            EXPECT_TRUE(r->at("violations").isList()) << key;
        }
        // Every violation is classified and lies in the data.
        for (const Value& v : get(s, "time_report", "violations").asList()) {
            EXPECT_FALSE(str(get(v, "rule")).empty());
            const std::string sev = str(get(v, "severity"));
            EXPECT_TRUE(sev == "bad" || sev == "warn") << sev;
        }
    }
    if (seen == 0) GTEST_SKIP() << "no .ddd files in " << dir;
}
