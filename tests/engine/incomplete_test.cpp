// What the summary says a download lacks, from decoder outputs written by
// hand: the files a card download holds for each of its applications, the
// decoder's own list of what it left out, and the merge of such summaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "engine/core/incomplete.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "text_join.h"

using namespace kv;

namespace {

// A parse failure is reported but doesn't stop the test: the caller then goes on with an empty
// record, as it does for JSON that isn't an object.
Record parsed(const std::string& json) {
    Value v;
    EXPECT_TRUE(parseJSON(json, v)) << json;
    return v.isRecord() ? v.asRecord() : Record{};
}

// Every file a first-generation card download holds, as present (empty) blocks.
std::string gen1Files(const std::string& except = "") {
    std::string out;
    for (const char* base : {"card_identification_and_driver_card_holder_identification", "card_event_data",
                             "card_fault_data", "card_driver_activity", "card_vehicles_used",
                             "card_place_daily_work_period", "card_control_activity_data_record",
                             "specific_conditions"}) {
        // The exception is compared with the full key, so it must be given with its "_1" suffix.
        const std::string key = std::string(base) + "_1";
        // Each entry ends with a comma and no braces are added, so the caller has to open the
        // object and close it with one more key, such as "x":1.
        if (key != except) out += "\"" + key + "\":{},";
    }
    return out;
}

std::vector<std::string> texts(const Value& v) {
    std::vector<std::string> out;
    for (const Value& x : orList(v)) out.push_back(str(x));
    return out;
}

}  // namespace

TEST(Incomplete, OfACardFromItsFilesAndTheDecodersAccount) {
    using S = std::vector<std::string>;
    // An empty block counts as a file that is there. In the second-application case only its
    // identification is present, so what the first application holds and the second lacks is
    // "partly", while gnss, which the first doesn't have either, is "missing". In the last case a
    // left-out signature block is reported as "signatures" and also sets cut.
    const struct {
        const char* name;
        std::string raw;
        bool incomplete, cut;
        S missing, partly;
    } cases[] = {
        {"no decoder block at all", "{}", false, false, {}, {}},
        {"every file of the first application", kvtest::join("{", gen1Files(), "\"x\":1}"), false, false, {}, {}},
        {"without its activities", kvtest::join("{", gen1Files("card_driver_activity_1"), "\"x\":1}"), true, false,
         {"activities"}, {}},
        {"the second application without its activities and GNSS places",
         kvtest::join("{", gen1Files(), "\"card_identification_and_driver_card_holder_identification_2\":{}}"), true,
         false,
         {"gnss"}, {"activities", "vehicles", "places", "events", "faults", "controls", "specific_conditions"}},
        {"version 2 without border crossings and loads",
         kvtest::join("{", gen1Files(), "\"driver_card_application_identification_v2\":{\"a\":1}}"), true, false,
         {"borders", "loads"}, {}},
        {"cut after the last file, its signature missing",
         kvtest::join(
             "{", gen1Files(),
             R"("download_incomplete":{"left_out":[{"block":"specific_conditions_1_sig","day":null,"offset":9,"why":"missing"}]}})"),
         true, true, {"signatures"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value inc = cardIncompleteness(parsed(c.raw));
        // A record comes back only when something is lacking. This must be an ASSERT, as the
        // checks below read fields of that record.
        ASSERT_EQ(inc.isRecord(), c.incomplete) << toJSON(inc);
        if (!c.incomplete) continue;
        EXPECT_EQ(truthy(get(inc, "cut")), c.cut);
        EXPECT_EQ(texts(get(inc, "missing")), c.missing);
        EXPECT_EQ(texts(get(inc, "partly")), c.partly);
    }
}

TEST(Incomplete, OfMergedDownloads) {
    const Record whole = parsed(R"({"file_name":"w.ddd"})");
    const Record cut = parsed(
        R"({"file_name":"c.ddd","incomplete":{"cut":true,"missing":["activities","places"],"partly":[],"days":[]}})");
    const Record odd = parsed(R"({"file_name":"o.ddd","incomplete":{}})");
    EXPECT_TRUE(mergedIncompleteness({&whole, &whole}).isNull());
    // The other download has no such marking, so what the cut one lacks is only partly missing
    // from the merge. The files list names the cut download alone.
    const Value one = mergedIncompleteness({&whole, &cut});
    EXPECT_EQ(texts(get(one, "missing")), std::vector<std::string>{});
    EXPECT_EQ(texts(get(one, "partly")), (std::vector<std::string>{"activities", "places"}));
    EXPECT_EQ(texts(get(one, "files")), std::vector<std::string>{"c.ddd"});
    // Here no download can fill in for the other, so the same two stay missing and cut is carried
    // over.
    const Value both = mergedIncompleteness({&cut, &cut});
    EXPECT_EQ(texts(get(both, "missing")), (std::vector<std::string>{"activities", "places"}));
    EXPECT_TRUE(truthy(get(both, "cut")));
    // A file marked incomplete with nothing in its record still marks the merge.
    EXPECT_EQ(texts(get(mergedIncompleteness({&whole, &odd}), "files")), std::vector<std::string>{"o.ddd"});
}
