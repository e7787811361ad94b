// The brief of a download for the company table, through the real executable
// and the real decoder: the same counts, fines and period as the command-line
// report of the same summary, for one download and for merged ones; the
// queue's width and the test by content that the page asks for.
#include <gtest/gtest.h>

#include "common/json.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "harness.h"
#include "host/batch_report.h"
#include "tests/engine/card_period.h"

namespace {

std::string bytesOf(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

kv::Record answer(const kvtest::Reply& r) {
    kv::Value v;
    if (!kv::parseJSON(r.body, v) || !v.isRecord()) return {};
    return v.asRecord();
}

}  // namespace

class BriefRoute : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host = std::make_unique<kvtest::Host>(std::vector<std::string>{}, false); }
    static void TearDownTestSuite() { host.reset(); }
    static std::unique_ptr<kvtest::Host> host;
};
std::unique_ptr<kvtest::Host> BriefRoute::host;

// The brief against the command-line report of the summary api/parse (or
// api/merge) gives for the same files.
TEST_F(BriefRoute, AgreesWithTheReportOfTheFullSummary) {
    ASSERT_TRUE(host->ok());
    const std::string a = bytesOf(cardperiod::download(0, 27)), b = bytesOf(cardperiod::download(35, 62));
    struct Case {
        const char* what;
        const char* briefRoute;
        const char* fullRoute;
        std::vector<kvtest::Upload> briefForm, fullForm;
        int64_t files;
    };
    const std::vector<Case> cases = {
        {"one download", "/api/brief", "/api/parse", {{"file", "a.ddd", a}}, {{"file", "a.ddd", a}}, 1},
        {"two merged, a week apart", "/api/merge?brief=1", "/api/merge",
         {{"files", "b.ddd", b}, {"files", "a.ddd", a}}, {{"files", "b.ddd", b}, {"files", "a.ddd", a}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kvtest::Reply br = host->upload(c.briefRoute, c.briefForm);
        const kvtest::Reply full = host->upload(c.fullRoute, c.fullForm);
        ASSERT_EQ(br.status, 200) << br.body.substr(0, 300);
        ASSERT_EQ(full.status, 200) << full.body.substr(0, 300);
        const kv::Record brief = answer(br);
        const kv::Record summary = kv::orRecord(answer(full).at("summary"));
        const kvhost::FileReport r = kvhost::reportOf(summary, "", "", "");
        ASSERT_GT(r.bad, 0) << "a case with infringements to compare";
        EXPECT_EQ(kv::toJSON(brief.at("summary")), kv::toJSON(kv::Value(kvhost::countsRecord(r))));
        EXPECT_EQ(kv::str(brief.at("from")), r.from);
        EXPECT_EQ(kv::str(brief.at("to")), r.to);
        EXPECT_EQ(kv::str(brief.at("holder")), r.holder);
        EXPECT_EQ(kv::str(brief.at("card_number")), "BG00000012345600");
        EXPECT_EQ(kv::toInt(brief.at("files")), c.files);
        EXPECT_FALSE(brief.has("raw"));
        EXPECT_FALSE(brief.at("days").isList()) << "a count of days, not the days";
        EXPECT_LT(br.body.size(), 2000u) << "a brief, not a report";
    }
    // The merged brief: one gap of the week between the downloads, the last
    // download that of the newer file, the previous one that of the older.
    const kv::Record merged = answer(host->upload("/api/merge?brief=1", {{"files", "b.ddd", b}, {"files", "a.ddd", a}}));
    EXPECT_EQ(kv::toJSON(merged.at("gaps")), R"([{"from":"2020-02-02","to":"2020-02-10"}])");
    EXPECT_EQ(kv::toInt(merged.at("days")), 63);
    EXPECT_EQ(kv::toInt(merged.at("days_without_data")), 0) << "the gap's days are not counted twice";
    EXPECT_EQ(kv::str(merged.at("download")).substr(0, 10), "2020-03-08");
}

TEST_F(BriefRoute, RefusesWhatIsNoDownloadAndTellsTheQueueWidth) {
    ASSERT_TRUE(host->ok());
    const kvtest::Reply bad = host->upload("/api/brief", {{"file", "notes.ddd", "hello, this is a note\n"}});
    EXPECT_EQ(bad.status, 422);
    EXPECT_NE(kvtest::errorDetail(bad).find("notes.ddd: "), std::string::npos) << bad.body;

    const kv::Record info = answer(host->get("/api/brief"));
    EXPECT_GE(kv::toInt(info.at("slots")).value_or(0), 8);
    EXPECT_EQ(kv::toJSON(info.at("extensions")), R"([".ddd",".esm",".tgd",".c1b",".v1b",".dtco"])");

    const std::string card = bytesOf(cardperiod::download(0, 6));
    struct Probe {
        std::string head;
        bool download;
    };
    const std::vector<Probe> probes = {
        {card.substr(0, 256), true},
        {std::string("\x76\x01", 2) + std::string(100, '\0'), true},
        {"\x76 begins as a unit download but is text", false},
        {"#!/bin/sh\necho\n", false},
        {"", false},
    };
    for (const Probe& p : probes) {
        const kvtest::Reply r = host->request("POST", "/api/brief?probe=1", p.head, {});
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(answer(r).at("download"), kv::Value(p.download)) << kv::toJSON(kv::Value(p.head));
    }
}
