// The card summary of the reference decodes of real driver cards (read at
// run time; skipped when the sample folder is absent).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/instant.h"
#include "common/json.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"

using namespace kv;

namespace {

// Compares the summary that Normalize builds from a decoded card with the decoder output it came
// from. For each entry of kCards, SetUp loads the JSON into raw_ and fills summary_ from it, and
// the test bodies then read those two records. Apart from the generation text, the checks are
// rules a summary must satisfy (same identity as the input, gapless days, sorted lists, unique
// events) and not stored copies of the output. A new card therefore needs just a row in the table
// and its JSON in the reference folder.
struct CardSample {
    const char* name;
    // Compared as exact text, so a card with both generations has to spell them the way Normalize
    // joins them: "Gen1 + Gen2".
    const char* generation;
};

const CardSample kCards[] = {
    {"es-card-gen1-2007", "Gen1"},
    {"es-card-gen1-2022", "Gen1"},
    {"rus-card-gen1-aetr", "Gen1"},
    {"rus-national-card-nonstandard", "Gen1"},
    {"se-testcard-gen2", "Gen1 + Gen2"},
    {"testcard-gen1-musterfrau", "Gen1"},
};

std::string referencePath(const char* name) {
    return std::string(KV_SAMPLES_DIR) + "/reference/" + name + ".json";
}

// Returns false quietly when the file cannot be opened, but also records a test failure when the
// text is not JSON or its top level is not an object. On either path out keeps its former content.
bool loadRaw(const char* name, Record& out) {
    std::ifstream f(referencePath(name), std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    Value v;
    JsonError err;
    if (!parseJSON(ss.str(), v, &err) || !v.isRecord()) {
        ADD_FAILURE() << name << ": reference JSON does not parse: " << err.message;
        return false;
    }
    out = std::move(v.asRecord());
    return true;
}

// The list is ordered by key, descending or ascending.
void expectOrdered(const Record& s, const char* list, const char* key, bool descending, const char* card) {
    const List& l = orList(s.at(list));
    // Starting at 1 compares neighbours and makes lists of zero or one item pass. The text
    // comparison orders ISO dates and times correctly while they share one format.
    for (size_t i = 1; i < l.size(); ++i) {
        const std::string& a = str(get(l[i - 1], key));
        const std::string& b = str(get(l[i], key));
        // Both comparisons are strict, so equal keys pass in either direction. Two events
        // beginning at the same second are therefore in order.
        if (descending ? a < b : b < a) {
            ADD_FAILURE() << card << ": " << list << " out of order at " << i << ": " << a << " / " << b;
            return;
        }
    }
}

class CardReference : public ::testing::TestWithParam<CardSample> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(referencePath(GetParam().name)))
            GTEST_SKIP() << "reference decode " << referencePath(GetParam().name) << " not present";
        // A fatal failure in SetUp keeps the test body from running, so the tests don't report
        // follow-up errors about an empty summary.
        ASSERT_TRUE(loadRaw(GetParam().name, raw_));
        summary_ = Normalize("card", raw_);
    }
    Record raw_;
    Record summary_;
};

}  // namespace

TEST_P(CardReference, NormalizesWithoutWarningsAndRightGeneration) {
    // A section that fails inside Normalize leaves a warning and an empty list, which the isList
    // checks below would accept. This line is what catches it.
    EXPECT_TRUE(orList(summary_.at("warnings")).empty()) << toJSON(summary_.at("warnings"));
    EXPECT_EQ(str(summary_.at("generation")), GetParam().generation);
    for (const char* key : {"days", "vehicles", "places", "events", "faults", "controls", "specific_conditions", "gnss",
                            "borders", "loads"})
        EXPECT_TRUE(summary_.at(key).isList()) << key;
    EXPECT_TRUE(summary_.at("place_coverage").isRecord());
    // Requires that signature results were found, not that they verified.
    EXPECT_GT(get(summary_, "signatures", "checked").asInt(), 0);
}

TEST_P(CardReference, IdentityMatchesTheFile) {
    const Value& id = summary_.at("identity");
    ASSERT_TRUE(id.isRecord());
    // The first-generation block is always filled on these cards; the
    // identity comes from the second-generation one where it exists, and both
    // name the same card and holder.
    const Value& gen1 = raw_.at("card_identification_and_driver_card_holder_identification_1");
    std::string number = trim(str(get(gen1, "card_identification", "card_number")));
    // Stops here on an empty number, since two empty strings would satisfy the comparison that
    // follows.
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(str(get(id, "card_number")), number);
    EXPECT_EQ(str(get(id, "surname")),
              trim(str(get(gen1, "driver_card_holder_identification", "card_holder_name", "holder_surname"))));
    EXPECT_FALSE(str(get(id, "surname")).empty());
    const std::string& nationSign = str(get(id, "card_nation"));
    EXPECT_FALSE(nationSign.empty());
    // Searching back from position 0 can match just at the start, so this rejects a nation shown
    // as a hexadecimal code in place of a sign.
    EXPECT_NE(nationSign.rfind("0x", 0), 0u) << nationSign;
    EXPECT_TRUE(parseTS(get(id, "card_expiry_date"))) << toJSON(get(id, "card_expiry_date"));
}

TEST_P(CardReference, FullDaysAddUpTo1440Minutes) {
    const List& days = orList(summary_.at("days"));
    ASSERT_FALSE(days.empty());
    size_t full = 0;
    // The last day ends where the download proves it, not at midnight.
    const Value& lastDate = get(days.back(), "date");
    for (const auto& d : days) {
        // Compares dates and not positions, because the day list may hold several records with the
        // last date.
        if (get(d, "date") == lastDate) continue;
        const List& segs = orList(get(d, "segments"));
        // Days whose first segment starts after midnight are passed over, as they cannot add up to
        // a whole day.
        if (segs.empty() || get(segs[0], "start") != Value(0)) continue;
        ++full;
        int64_t sum = 0, at = 0;
        for (const auto& s : segs) {
            // The variable at carries the end of the previous segment, 0 before the first. After a
            // segment 0 to 360 the next must start at 360; 350 would be an overlap and 370 a gap.
            EXPECT_EQ(get(s, "start"), Value(at)) << str(get(d, "date")) << ": gap or overlap";
            at = get(s, "end").asInt();
            sum += get(s, "minutes").asInt();
        }
        EXPECT_EQ(sum, 1440) << str(get(d, "date"));
        const Value& t = get(d, "totals");
        // The four activities must cover the day too, so no minute may fall under another kind or
        // be missing from the totals.
        EXPECT_EQ(iget(t, "drive") + iget(t, "work") + iget(t, "avail") + iget(t, "rest"), 1440) << str(get(d, "date"));
    }
    // Without this the test would pass when the loop had skipped every day.
    EXPECT_GT(full, 0u);
}

TEST_P(CardReference, ListsAreSortedAndEventsUnique) {
    const char* card = GetParam().name;
    expectOrdered(summary_, "days", "date", false, card);
    expectOrdered(summary_, "vehicles", "first_use", true, card);
    expectOrdered(summary_, "places", "time", true, card);
    expectOrdered(summary_, "events", "begin", true, card);
    expectOrdered(summary_, "faults", "begin", true, card);
    for (const char* list : {"specific_conditions", "gnss", "borders", "loads"}) expectOrdered(summary_, list, "time", true, card);
    for (const char* list : {"events", "faults"}) {
        std::set<std::string> seen;
        for (const auto& e : orList(summary_.at(list))) {
            // Code, begin and end make up the identity of an event or fault. The vehicle is left
            // out, so records differing just in that still count as duplicates.
            std::string key = toJSON(Value(List{get(e, "code"), get(e, "begin"), get(e, "end")}));
            EXPECT_TRUE(seen.insert(key).second) << card << ": duplicate in " << list << ": " << key;
        }
    }
    const Value& cov = summary_.at("place_coverage");
    // Coverage counts places whose time can be parsed, so equality also shows that no listed place
    // has an unreadable time.
    EXPECT_EQ(get(cov, "count"), Value(int64_t(orList(summary_.at("places")).size())));
}

INSTANTIATE_TEST_SUITE_P(Cards, CardReference, ::testing::ValuesIn(kCards),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names: es-card-gen1-2007 becomes es_card_gen1_2007. Names
                             // must stay distinct after the replacement.
                             for (auto& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });
