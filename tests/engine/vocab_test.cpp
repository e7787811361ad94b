// The closed vocabularies: each value's text reads back as that value, and
// texts outside a vocabulary are told apart.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/analysis/legal.h"
#include "engine/core/vocab.h"

using namespace kv;

namespace {

// Walks the values from 0 to last, so the enum must have no gaps, and last must be its final value
// or the ones after it go unchecked. A text already in seen means two values share it.
template <class E, class Parse>
void roundTrips(E last, Parse parse, const char* what) {
    std::set<std::string> seen;
    for (int i = 0; i <= int(last); ++i) {
        const std::string text(toText(E(i)));
        EXPECT_FALSE(text.empty()) << what << " " << i;
        EXPECT_TRUE(seen.insert(text).second) << what << ": two values print as " << text;
        EXPECT_EQ(parse(text), E(i)) << what << " " << text;
    }
    EXPECT_FALSE(parse("").has_value()) << what;
    EXPECT_FALSE(parse("Bad").has_value()) << what;  // texts are matched exactly
}

TEST(Vocab, EachTextReadsBackAsItsValue) {
    roundTrips(Slot::Codriver, slotOf, "slot");
    roundTrips(Status::Info, statusOf, "status");
    roundTrips(Severity::Warn, severityOf, "severity");
    roundTrips(PeriodState::NoWithdrawal, periodStateOf, "period state");
    roundTrips(RuleId::MissingCountry, ruleOf, "rule");
}

// Activity can't go through roundTrips: activityOf answers an unknown text with Other instead of
// nothing, and Other prints as an empty text.
TEST(Vocab, ActivitiesAndOtherTexts) {
    for (Activity a : {Activity::Rest, Activity::Avail, Activity::Work, Activity::Drive})
        EXPECT_EQ(activityOf(toText(a)), a) << toText(a);
    for (const char* text : {"", "sleep", "Drive", "rest "}) EXPECT_EQ(activityOf(text), Activity::Other) << text;
    EXPECT_EQ(toText(Activity::Other), "");
}

// Every rule has its entry in the catalogue, and the catalogue nothing else.
TEST(Vocab, RulesAreTheCatalogue) {
    // The equal sizes and the lookup of each rule together prove an exact match, given that the
    // rule texts differ.
    const auto& rules = ruleCatalogue();
    EXPECT_EQ(rules.size(), size_t(kRuleCount));
    for (int i = 0; i < kRuleCount; ++i) EXPECT_TRUE(rules.count(toText(RuleId(i)))) << toText(RuleId(i));
}

// The loop leaves the number out; passing 2 adds the ordinal and the limit to the text.
TEST(Vocab, RestKindsAreDistinctAndNumberReducedRests) {
    std::set<std::string> seen;
    for (int i = 0; i <= int(RestKind::Short); ++i)
        EXPECT_TRUE(seen.insert(toText(RestKind(i))).second) << toText(RestKind(i));
    EXPECT_EQ(toText(RestKind::DailyReduced, 2), "Дневна почивка — намалена (2-ва от макс. 3)");
}

}  // namespace
