// The card analysis pipeline: the order of its steps, the containment of a
// failing step, and whole downloads (a synthetic fortnight and the sample
// cards) through the real decoder and Normalize.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/instant.h"
#include "common/json.h"
#include "decoder/decode.h"
#include "engine/analysis/analyze.h"
#include "engine/analysis/analyze_card.h"
#include "engine/core/field_decoders.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"
#include "fortnight_card.h"
#include "timeline_builder.h"
#include "text_join.h"

using namespace kv;
using kvtest::TimelineBuilder;

namespace {

// A card summary with two working days; Monday's has no country entries.
Record cardSummary() {
    // The two texts join without a gap: Monday's items add up to 30 hours and so end on Tuesday at
    // 06:00, where the second text starts. Each day has twice 4 h of driving with a 45 minute
    // break between, and the data ends on Tuesday at 17:15.
    TimelineBuilder tl("2024-03-04");
    tl.add("Mon 00:00 rest 6:00, work 0:30, drive 4:00, rest 0:45, drive 4:00, rest 14:45");
    tl.add("Tue 06:00 work 0:30, drive 4:00, rest 0:45, drive 4:00, rest 2:00");
    Record s;
    s.set("kind", "card");
    s.set("days", tl.days());
    // The only country entry is Tuesday's begin. Tests below count on Monday having neither a
    // begin nor an end.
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

// Keeps the report's own order, so a test can also check where a rule stands; in the time report
// the latest violation comes first.
std::vector<std::string> rules(const Value& report) {
    std::vector<std::string> out;
    for (const Value& v : orList(get(report, "violations"))) out.push_back(str(get(v, "rule")));
    return out;
}

// On failure the log lines are appended to err and the summary is left as it was. On success the
// log is dropped, so later problems show only in the summary's warnings.
bool decode(const std::vector<uint8_t>& bytes, Record& summary, std::string& err) {
    Record raw;
    ddd::Log log(false);
    if (!ddd::decodeCard(bytes, raw, log)) {
        for (const std::string& l : log.lines()) err += l + "\n";
        return false;
    }
    // The summary comes back with the analysis already in it: the tests on whole downloads read
    // work_periods and both reports from it without calling AnalyzeCard themselves.
    summary = Normalize("card", raw);
    return true;
}

}  // namespace

TEST(AnalyzeCard, StoresTheThreeResults) {
    Record s = cardSummary();
    AnalyzeCard(s);
    EXPECT_TRUE(warnings(s).empty());
    const List& wp = s.at("work_periods").asList();
    // Periods are stored latest first, so index 1 is Monday and index 0 is Tuesday, here and in
    // the tests below.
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
    // The single violation is Monday's, counted once as bad with a fine of 100. Tuesday has a
    // begin entry but no end entry and adds nothing.
    EXPECT_EQ(get(tr, "summary", "bad"), Value(1));
    EXPECT_EQ(get(tr, "summary", "fine_bgn"), Value(100));
}

TEST(AnalyzeCard, WithoutDays) {
    Record s{{"kind", "card"}};
    AnalyzeCard(s);
    // Nothing failed, so no warnings key is created. The three result keys are written all the
    // same, so a reader finds them even for a card with no days.
    EXPECT_FALSE(s.has("warnings"));
    EXPECT_EQ(s.at("work_periods"), Value(List{}));
    EXPECT_EQ(toJSON(s.at("rest_report")), R"({"breaks":[],"rests":[],"summary":{},"violations":[]})");
    // The empty time report, finalized after the country checks.
    const Record& tr = s.at("time_report").asRecord();
    EXPECT_EQ(tr.at("periods"), Value(List{}));
    EXPECT_EQ(tr.at("violations"), Value(List{}));
    EXPECT_EQ(get(tr, "summary", "bad"), Value(0));
}

TEST(AnalyzeCard, CoverageValue) {
    // Checkable from Tuesday: Monday's missing begin entry was overwritten.
    Record from = cardSummary();
    // Monday's period begins at 06:00 on 4 March, before this instant, so its absent entry can't
    // be told from one the card no longer holds.
    from.set("place_coverage", Record{{"checkable_from", "2024-03-05T00:00:00Z"}});
    AnalyzeCard(from);
    EXPECT_EQ(get(from.at("work_periods"), 1, "begin_state"), Value("overwritten"));

    // A merged card's intervals come before checkable_from.
    Record merged = cardSummary();
    // The interval covers Monday while checkable_from alone would not, so the expected "missing"
    // shows which of the two was used.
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
    // The return type has to be spelled out: a lambda that only throws would be deduced as
    // returning void and would not fit the step.
    steps.restReport = [](const Timeline&, const Ctx*) -> RestReportResult {
        throw std::runtime_error("broken rests");
    };
    Record s = cardSummary();
    analyzeCardWith(s, steps);
    // The failed step still writes its key, as an empty record, and the one warning carries the
    // section's name and the exception's text. The other two results are complete.
    EXPECT_EQ(s.at("rest_report"), Value(Record{}));
    ASSERT_EQ(warnings(s).size(), 1u);
    EXPECT_EQ(warnings(s)[0], "Секция „Почивки“ не можа да се обработи: broken rests");
    EXPECT_EQ(s.at("work_periods").asList().size(), 2u);
    EXPECT_EQ(s.at("time_report").asRecord().at("periods").asList().size(), 2u);

    // The time report step reads the work periods back: a failed first step
    // leaves it an empty list, so no country violation.
    steps = cardAnalysisSteps();
    // The steps were taken afresh just above, so the broken rest report is gone and only this step
    // fails. Its key falls back to an empty list, the kind of value it normally holds.
    steps.workPeriods = [](const Timeline&, const AnalysisInput&) -> std::vector<WorkPeriod> {
        throw std::runtime_error("broken periods");
    };
    Record t = cardSummary();
    analyzeCardWith(t, steps);
    EXPECT_EQ(t.at("work_periods"), Value(List{}));
    EXPECT_EQ(warnings(t), (std::vector<std::string>{"Секция „Работни периоди“ не можа да се обработи: broken periods"}));
    const std::vector<std::string> r = rules(t.at("time_report"));
    // Only the absence of this rule is checked. The same card gives missing_country when the work
    // periods succeed, as the first test shows.
    EXPECT_EQ(std::find(r.begin(), r.end(), "missing_country"), r.end());

    steps = cardAnalysisSteps();
    steps.timeReport = [](const Timeline&, const RestReportResult*, const Ctx*) -> TimeReportResult {
        throw std::runtime_error("x");
    };
    Record u = cardSummary();
    analyzeCardWith(u, steps);
    EXPECT_EQ(u.at("time_report"), Value(Record{}));
    EXPECT_EQ(warnings(u), (std::vector<std::string>{"Секция „Време за шофиране и работа“ не можа да се обработи: x"}));
}

TEST(AnalyzeCard, TheTimeReportTakesTheStoredRestReport) {
    CardAnalysisSteps steps = cardAnalysisSteps();
    // The stub ignores the timeline and returns two known violations, dated 1 and 2 March. Both
    // lie before the card's first day, 4 March, so nothing the time report finds by itself can be
    // older.
    steps.restReport = [](const Timeline&, const Ctx*) {
        RestReportResult r;
        r.violations.push_back(violation(RuleId::WeeklyComp, *parseTS("2024-03-01T00:00:00Z"), RuleMessage(),
                                         std::nullopt, {}, std::nullopt, std::nullopt, Severity::Bad));
        r.violations.push_back(violation(RuleId::SixDays, *parseTS("2024-03-02T00:00:00Z"), RuleMessage("six_days"),
                                         std::nullopt, {}, 9000, std::nullopt, Severity::Bad));
        return r;
    };
    Record s = cardSummary();
    analyzeCardWith(s, steps);
    const std::vector<std::string> r = rules(s.at("time_report"));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), "weekly_comp");  // the earliest
    // Each of the rest report's violations shows in the time report as the
    // same record, whichever place the ordering gives it.
    const List& rest = s.at("rest_report").asRecord().at("violations").asList();
    const List& time = s.at("time_report").asRecord().at("violations").asList();
    ASSERT_EQ(rest.size(), 2u);
    for (const Value& v : rest) {
        // The search compares whole values, so a violation that was rebuilt with any field
        // different would not be found.
        const auto same = std::find(time.begin(), time.end(), v);
        EXPECT_NE(same, time.end()) << toJSON(v);
    }
    // The rest report keeps the order in which the stub added them, so rest[0] is the one of 1
    // March, which is also last in the time report.
    EXPECT_EQ(time.back(), rest[0]);
}

TEST(AnalyzeCard, BothReportsReadOneTimeline) {
    CardAnalysisSteps steps = cardAnalysisSteps();
    const Timeline* seenByRest = nullptr;
    const Timeline* seenByTime = nullptr;
    // The real steps are copied out before they are replaced. A wrapper that called
    // steps.restReport instead would call itself without end.
    const auto rest = steps.restReport;
    const auto time = steps.timeReport;
    steps.restReport = [&](const Timeline& tl, const Ctx* ctx) {
        seenByRest = &tl;
        return rest(tl, ctx);
    };
    steps.timeReport = [&](const Timeline& tl, const RestReportResult* r, const Ctx* ctx) {
        seenByTime = &tl;
        EXPECT_FALSE(tl.segs.empty());
        return time(tl, r, ctx);
    };
    Record s = cardSummary();
    analyzeCardWith(s, steps);
    // Without this check two steps that never ran would leave two null pointers, and the
    // comparison below would pass. The addresses are only compared here, not followed, as the
    // timeline may be gone by now.
    ASSERT_NE(seenByRest, nullptr);
    EXPECT_EQ(seenByRest, seenByTime);
}

// The work periods read the activities as recorded; the reports read them
// with the context (driving out of scope counts as work). Without anything
// in the context that changes them, all three read one timeline.
TEST(AnalyzeCard, WorkPeriodsShareTheTimelineWhenTheContextChangesNothing) {
    // Monday is driven from 06:30 to 10:30 and from 11:15 to 15:15, 480 minutes. The out-of-scope
    // span from 00:00 to 23:00 covers both, so the reports see 0. The ferry on Tuesday at 20:00
    // comes after the last activity at 17:15 and changes no driving, yet the expected result is
    // still a separate timeline.
    struct Case {
        const char* name;
        List conditions;
        bool shared;
        int64_t reportDriveMinutes;  // Monday's driving in the reports' timeline
    } cases[] = {
        {"no specific conditions", List{}, true, 480},
        {"a ferry crossing", List{Record{{"time", "2024-03-05T20:00:00Z"}, {"code", 3}}}, false, 480},
        {"Monday out of scope",
         List{Record{{"time", "2024-03-04T00:00:00Z"}, {"code", 1}},
              Record{{"time", "2024-03-04T23:00:00Z"}, {"code", 2}}},
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardAnalysisSteps steps = cardAnalysisSteps();
        const Timeline* seenByPeriods = nullptr;
        const Timeline* seenByRest = nullptr;
        // Starts at -1 so that a rest step that never ran can't be mistaken for the expected 0
        // minutes.
        int64_t drive = -1;
        const auto periods = steps.workPeriods;
        const auto rest = steps.restReport;
        steps.workPeriods = [&](const Timeline& tl, const AnalysisInput& in) {
            seenByPeriods = &tl;
            return periods(tl, in);
        };
        steps.restReport = [&](const Timeline& tl, const Ctx* ctx) {
            seenByRest = &tl;
            drive = 0;
            // Runs on the timeline the reports get, before the real step is called, and counts
            // only driving that starts before Tuesday.
            for (const Seg& g : tl.segs)
                if (g.act == Activity::Drive && g.st < *parseTS("2024-03-05T00:00:00Z")) drive += mins(g.st, g.en);
            return rest(tl, ctx);
        };
        Record s = cardSummary();
        s.set("specific_conditions", c.conditions);
        analyzeCardWith(s, steps);
        ASSERT_NE(seenByPeriods, nullptr);
        EXPECT_EQ(seenByPeriods == seenByRest, c.shared);
        EXPECT_EQ(drive, c.reportDriveMinutes);
        // The work period keeps all 480 minutes in every case, also when Monday is out of scope,
        // because it is built from the activities as recorded.
        EXPECT_EQ(get(s.at("work_periods"), 1, "drive"), Value(480));
    }
}

TEST(AnalyzeCard, RunningTwiceReplacesTheResults) {
    Record s = cardSummary();
    AnalyzeCard(s);
    // The second run starts from a summary that already holds the results. Equal JSON means they
    // were replaced and not added to: the missing_country violation, for one, is not counted
    // twice.
    const std::string once = toJSON(Value(s));
    AnalyzeCard(s);
    EXPECT_EQ(toJSON(Value(s)), once);
}

TEST(CardPipeline, SyntheticFortnightGivesExactlyItsInfringements) {
    std::string err;
    const std::vector<uint8_t> bytes = kvtest::writeCardFile(kvtest::fortnightCardDescription(), err);
    // The writer reports a failure through an empty result, with the reason in err.
    ASSERT_FALSE(bytes.empty()) << err;
    Record s;
    ASSERT_TRUE(decode(bytes, s, err)) << err;
    EXPECT_TRUE(warnings(s).empty()) << toJSON(s.at("warnings"));
    EXPECT_EQ(s.at("work_periods").asList().size(), 9u);  // four days, then five

    const List& v = get(s, "time_report", "violations").asList();
    const std::vector<kvtest::ExpectedViolation> want = kvtest::fortnightViolations();
    // Fatal, because the loop indexes v by the length of the expected list. The loop compares
    // place by place, so the expected violations have to be listed in the report's order.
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
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function and not a vector.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        Record s;
        std::string err;
        // A card that does not decode ends the whole test, so the files after it are not looked
        // at.
        ASSERT_TRUE(decode(bytes, s, err)) << err;
        ++seen;
        EXPECT_TRUE(warnings(s).empty()) << toJSON(s.at("warnings"));
        EXPECT_TRUE(s.at("work_periods").isList());
        for (const char* key : {"rest_report", "time_report"}) {
            // A failed step would leave an empty record here, which passes the null check; the
            // violations list below and the empty warnings above are what rule that out.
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
    // A directory without .ddd files is reported as skipped, so that a run that checked nothing
    // does not count as passed.
    if (seen == 0) GTEST_SKIP() << "no .ddd files in " << dir;
}

namespace {

// A synthetic card from day texts "HH:MM act[ out| manual], ..." (out: card
// withdrawn, nothing entered; manual: card out, the activity entered by
// hand), days from Monday 2024-03-04, with country entries at the given
// instants ("+" a begin, "-" an end: "+2024-03-04T06:00:00Z").
Value readingCard(const std::vector<std::string>& dayTexts, const std::vector<std::string>& entries,
                  const std::string& lastDownload) {
    // A day's place in dayTexts is its offset from Monday, so the days are consecutive, and a day
    // without activity still needs a text of its own.
    List days, places;
    for (size_t d = 0; d < dayTexts.size(); ++d) {
        List changes;
        std::stringstream items(dayTexts[d]);
        std::string item;
        while (std::getline(items, item, ',')) {
            std::istringstream in(item);
            // Reading by words skips the blank after each comma. An item of two words leaves the
            // mode empty, which means the card is in.
            std::string hm, act, mode;
            in >> hm >> act >> mode;
            // The time is cut at fixed places, so the hour needs its leading zero: "06:30" gives 6
            // * 60 + 30 = 390.
            Record c{{"min", std::stoi(hm.substr(0, 2)) * 60 + std::stoi(hm.substr(3, 2))}, {"act", act}};
            if (mode == "out" || mode == "manual") c.set("card", false);
            // With the card out, this flag does not mean a crew: set, it marks an activity entered
            // by hand, and clear, that nothing was entered. That is the whole difference between
            // "manual" and "out".
            if (mode == "manual") c.set("team", true);
            changes.emplace_back(std::move(c));
        }
        days.emplace_back(Record{{"date", kvtest::fortnight::date(int(d))}, {"distance", 100}, {"changes", changes}});
    }
    // The first character is cut off and the rest is the time. Only "+" gives a begin, so an entry
    // written without its sign would lose a digit and read as an end.
    for (const std::string& e : entries)
        places.emplace_back(Record{{"time", e.substr(1)}, {"type", e[0] == '+' ? 0 : 1}, {"country", 7}});
    Record card{{"number", "BG00000012345600"}, {"nation", 7}, {"issue", "2023-05-10T09:00:00Z"},
                {"validity_begin", "2023-05-10T00:00:00Z"}, {"expiry", "2028-05-09T23:59:59Z"}};
    Record desc{{"generation", 1}, {"card", card}, {"holder", Record{{"surname", "ИВАНОВ"}, {"first_names", "ГЕОРГИ"}}},
                {"days", days}, {"places", places}};
    // An empty text leaves the field out altogether, which is how a case describes a card that was
    // not downloaded.
    if (!lastDownload.empty()) desc.set("last_download", lastDownload);
    return desc;
}

// Uses EXPECT throughout because the function returns a value, so a failure is reported and the
// caller goes on with whatever summary there is.
Record readingSummary(const Value& description) {
    std::string err;
    const std::vector<uint8_t> bytes = kvtest::writeCardFile(description, err);
    EXPECT_FALSE(bytes.empty()) << err;
    Record s;
    EXPECT_TRUE(decode(bytes, s, err)) << err;
    EXPECT_TRUE(warnings(s).empty()) << toJSON(s.at("warnings"));
    return s;
}

// Joins just the three results. The days are left out on purpose for the comparison below, since
// two cards may record different codes and still have to be judged alike.
std::string verdict(const Record& s) {
    return toJSON(s.at("rest_report")) + toJSON(s.at("time_report")) + toJSON(s.at("work_periods"));
}

std::string at(int day, const char* hm) { return kvtest::fortnight::date(day) + "T" + hm + ":00Z"; }

// Two drives of 4 h with a 45 minute break. The text stops at the 15:15 work, so the caller has to
// append the item that ends it, here at 15:30.
const char* const kWorkDay = "00:00 rest manual, 06:00 work, 06:30 drive, 10:30 rest, 11:15 drive, 15:15 work";

// A working week, then a weekend with the card out; `weekend` is the code
// the card-out changes carry (nothing entered by hand).
Value cardOutWeekend(const char* weekend) {
    // The card is out from Friday 15:30 to the next Monday 06:00, 62 h 30 in one stretch across
    // four day texts. Each day starts with its own 00:00 item, because a change is given per day.
    const std::string friday = std::string(kWorkDay) + ", 15:30 " + weekend + " out";
    const std::string away = std::string("00:00 ") + weekend + " out";
    std::vector<std::string> days;
    for (int d = 0; d < 4; ++d) days.push_back(std::string(kWorkDay) + ", 15:30 rest manual");
    days.push_back(friday);
    days.push_back(away);
    days.push_back(away);
    days.push_back(away + ", 06:00 work, 06:30 drive, 10:30 rest, 11:15 drive, 15:15 work, 15:30 rest manual");
    std::vector<std::string> entries;
    // Country entries for the six working days only; day 7 is the second Monday. With each begin
    // and end entered, no missing_country can hide the result under test.
    for (int d : {0, 1, 2, 3, 4, 7}) {
        entries.push_back(kvtest::join("+", at(d, "06:00")));
        entries.push_back(kvtest::join("-", at(d, "15:30")));
    }
    // Downloaded half an hour after the last change, so the closing rest ends on a known instant.
    return readingCard(days, entries, at(7, "16:00"));
}

}  // namespace

// Whole downloads through the writer and the decoder, each with the verdict
// it must give: card-out time with nothing entered is no work, a split daily
// rest may begin with 3 h up to 9 h, and the last day's last activity ends
// where the download proves it.
TEST(CardPipeline, VerdictsOfWholeSyntheticCards) {
    // Card out over the weekend, code "work", crew bit 0: the same verdict as
    // with the code "rest", and no infringement at all.
    const Record asWork = readingSummary(cardOutWeekend("work"));
    const Record asRest = readingSummary(cardOutWeekend("rest"));
    EXPECT_EQ(verdict(asWork), verdict(asRest));
    EXPECT_EQ(rules(asWork.at("time_report")), std::vector<std::string>{});
    const Value& saturday = orList(asWork.at("days"))[5];
    // The segment keeps the recorded code and is only marked unknown. The totals below show how it
    // counts: all 1440 minutes as rest and none as work.
    EXPECT_EQ(get(saturday, "segments", 0, "type"), Value("work"));
    EXPECT_EQ(get(saturday, "segments", 0, "unknown"), Value(true));
    EXPECT_EQ(toJSON(get(saturday, "totals")), R"({"avail":0,"drive":0,"rest":1440,"work":0})");

    // First case: rests of 8 h (10:00 to 18:00) and 10 h (20:00 to 06:00) both fit into the 24 h
    // from Monday 06:00. Second: after 7 h 30, only 21:30 to 06:00, 8 h 30, lies inside them,
    // short of the 9 h a second part needs, though the whole rest runs 11 h to 08:30 and is a
    // normal one. The last three differ only in the download: at 07:00 it proves 60 minutes of
    // driving, otherwise none is counted.
    struct Case {
        const char* name;
        std::vector<std::string> days;
        std::vector<std::string> entries;
        std::string download;
        std::vector<std::string> rules;  // of the time report, latest first
        std::vector<std::string> kinds;  // of the rests, latest first
        int64_t lastDayDrive;
    } cases[] = {
        {"8 h + 10 h inside the 24 h: a split daily rest",
         {"00:00 rest manual, 06:00 drive, 10:00 rest, 18:00 drive, 20:00 rest", "00:00 rest, 06:00 drive, 10:00 work, 10:30 rest manual"},
         {"+" + at(0, "06:00"), "-" + at(0, "20:00"), "+" + at(1, "06:00"), "-" + at(1, "10:30")},
         at(1, "11:00"),
         {},
         {"Разделена дневна почивка (3 ч + 9 ч)", "Разделена почивка — част 1 (мин. 3 ч)", "Почивка в началото на данните"},
         240},
        {"7 h 30 with no second part inside the 24 h: too short a daily rest",
         {"00:00 rest manual, 06:00 drive, 10:00 rest, 17:30 drive, 21:30 rest", "00:00 rest, 08:30 drive, 10:30 rest manual"},
         {"+" + at(0, "06:00"), "-" + at(0, "10:00"), "+" + at(0, "17:30"), "-" + at(0, "21:30"), "+" + at(1, "08:30"),
          "-" + at(1, "10:30")},
         at(1, "11:00"),
         {"daily_rest_reduced"},
         {"Дневна почивка — нормална", "Недостатъчна дневна почивка", "Почивка в началото на данните"},
         120},
        {"the last day ends in driving, downloaded 1 h later", {"00:00 rest manual, 06:00 drive"}, {"+" + at(0, "06:00")},
         at(0, "07:00"), {}, {"Почивка в началото на данните"}, 60},
        {"the last day ends in driving, no download that day", {"00:00 rest manual, 06:00 drive"}, {"+" + at(0, "06:00")},
         at(1, "09:00"), {}, {"Почивка в началото на данните"}, 0},
        {"the last day ends in driving, no download at all", {"00:00 rest manual, 06:00 drive"}, {"+" + at(0, "06:00")}, "",
         {}, {"Почивка в началото на данните"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Record s = readingSummary(readingCard(c.days, c.entries, c.download));
        EXPECT_EQ(rules(s.at("time_report")), c.rules);
        std::vector<std::string> kinds;
        for (const Value& r : orList(get(s, "rest_report", "rests"))) kinds.push_back(str(get(r, "kind")));
        EXPECT_EQ(kinds, c.kinds);
        // The last day's total shows where its last activity was ended: 06:00 to 10:00 gives 240,
        // 08:30 to 10:30 gives 120.
        EXPECT_EQ(get(orList(s.at("days")).back(), "totals", "drive"), Value(c.lastDayDrive));
    }
}
