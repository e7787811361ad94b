// The rule messages: every case of tests/rule_text_cases.json (the table the
// page's tests read too) is written the same in Bulgarian and in English from
// the catalogue's templates, and the table and the templates cover each other.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/json.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/rule_text.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/value_views.h"

namespace {

using namespace kv;

List cases() {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/rule_text_cases.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Value doc;
    EXPECT_TRUE(parseJSON(text.str(), doc)) << "tests/rule_text_cases.json is not JSON";
    return doc.isList() ? doc.asList() : List{};
}

Record templates() {
    Value doc;
    EXPECT_TRUE(parseJSON(ruleTextsJson(), doc));
    Record out;
    if (doc.isRecord())
        for (const auto& [piece, langs] : doc.asRecord())
            if (piece.rfind("//", 0) != 0) out.set(piece, langs);
    return out;
}

// A case's message and parameters as a violation carries them.
RuleMessage messageOf(const Record& r) {
    RuleMessage m;
    for (const Value& piece : orList(r.at("message"))) m.then(str(piece));
    m.params = orRecord(r.at("params"));
    return m;
}

TEST(RuleText, EachCaseInBothLanguages) {
    const List all = cases();
    ASSERT_FALSE(all.empty());
    for (const Value& c : all) {
        const Record& r = c.asRecord();
        SCOPED_TRACE(toJSON(r.at("message")));
        EXPECT_EQ(ruleText(r, Lang::Bg), str(r.at("bg")));
        EXPECT_EQ(ruleText(r, Lang::En), str(r.at("en")));
        // The same from the violation's struct, as the summary's writer fills it.
        const RuleMessage m = messageOf(r);
        const OwnNumbers own{toInt(r.at("actual")), toInt(r.at("norm")), toInt(r.at("over"))};
        EXPECT_EQ(messageText(m, own, Lang::Bg), str(r.at("bg")));
        EXPECT_EQ(messageText(m, own, Lang::En), str(r.at("en")));
    }
}

TEST(RuleText, TableAndTemplatesCoverEachOther) {
    std::set<std::string> used, rules;
    for (const Value& c : cases()) {
        for (const Value& piece : c.asRecord().at("message").asList()) used.insert(str(piece));
        rules.insert(str(c.asRecord().at("rule")));
    }
    for (const auto& [piece, langs] : templates()) {
        EXPECT_TRUE(used.count(piece)) << piece << " has no case";
        EXPECT_TRUE(langs.record() && langs.asRecord().at("bg").isString() && langs.asRecord().at("en").isString())
            << piece << " lacks a language";
    }
    for (const std::string& piece : used) EXPECT_TRUE(hasRuleText(piece)) << piece << " has no template";
    // Every rule of the catalogue that a check emits has a case; the two
    // weekly-rest rules are classified if given but emitted by none.
    for (const auto& [key, rule] : ruleCatalogue()) {
        if (key == "weekly_rest_reduced" || key == "weekly_rest_regular") continue;
        EXPECT_TRUE(rules.count(key)) << key << " has no case";
    }
}

TEST(RuleText, ParametersComeFromParamsThenTheViolation) {
    // {name:hm} writes minutes as hours:minutes; a parameter the violation lacks writes nothing.
    Record v{{"message", List{Value("daily_rest.short")}}, {"actual", 445}, {"norm", 540}};
    EXPECT_EQ(ruleText(v, Lang::Bg), "Недостатъчна дневна почивка: 7:25 (мин. 9:00)");
    v.set("params", Record{{"actual", 420}});
    EXPECT_EQ(ruleText(v, Lang::En), "Insufficient daily rest period: 7:00 (min. 9:00)");
    v.erase("norm");
    EXPECT_EQ(ruleText(v, Lang::En), "Insufficient daily rest period: 7:00 (min. )");
    // From the struct: its params first, then its own numbers.
    EXPECT_EQ(messageText(messageOf(v), OwnNumbers{445, std::nullopt, std::nullopt}, Lang::En),
              "Insufficient daily rest period: 7:00 (min. )");
    EXPECT_EQ(messageText(RuleMessage("daily_rest.short"), OwnNumbers{445, 540, 95}, Lang::Bg),
              "Недостатъчна дневна почивка: 7:25 (мин. 9:00)");
    // An unknown piece, or no message at all, writes nothing.
    EXPECT_EQ(ruleText(Record{{"message", List{Value("no_such_piece")}}}, Lang::Bg), "");
    EXPECT_EQ(ruleText(Record{{"text", "Шофиране"}}, Lang::En), "");
}

}  // namespace
