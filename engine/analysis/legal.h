// The infringement catalogue: every rule the analysis can report, its
// seriousness levels under Annex I of Regulation (EU) 2016/403, and its fine
// under Articles 93b and 93c of the Bulgarian Road Transport Act. The
// violations themselves are in violation.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/instant.h"
#include "common/value.h"
#include "engine/analysis/rule_text.h"
#include "engine/core/vocab.h"

namespace kv {

// A whole number of minutes, or absent.
using Minutes = std::optional<int64_t>;

// When an EU row of a rule applies. Thresholds are data, not code: the row
// compares the actual value (or the excess in the context) with a limit.
struct EuPredicate {
    enum class Test {
        Always,        // no comparison
        ActualAtLeast, // actual >= limit
        ActualBelow,   // actual < limit
        OverAtLeast,   // the excess ("over" of the context) >= limit
    };
    Test test = Test::Always;
    int64_t limit = 0;
    bool needsNobreak = false;  // also requires a working day without a break

    bool holds(int64_t actual, int64_t excess, bool nobreak) const;
};

struct EuRow {
    EuPredicate pred;
    std::string level;  // "MSI", "VSI" or "SI"
    Value point;        // integer point of Annex I, or a text such as "гр. 2, т. 13"
    // Written once when the catalogue is built: levelLabel(level) and euReference(point).
    std::string label = {}, reference = {};
};

struct FineTier {
    int64_t bound;   // minutes of excess; -1 means no bound
    int64_t amount;  // leva
};

struct Rule {
    std::string name;
    std::vector<EuRow> eu;  // tried first to last
    std::string ref;        // article of the national act, may be empty
    std::vector<FineTier> tiers;
    // Written once when the catalogue is built: "ЗАвП " + ref (empty without
    // ref), the label of a row that does not apply, the category.
    std::string fineRef = {}, unrankedLabel = {}, category = {};
};

// The 21 rules by key; built once, read-only.
const std::map<std::string, Rule, std::less<>>& ruleCatalogue();
// The category name of a rule key; the key itself when it has none.
std::string ruleCategory(std::string_view key);
std::string_view ruleCategory(RuleId rule);
// "Най-сериозно (MSI)" ... for a level; "Леко" for the empty level.
std::string levelLabel(std::string_view level);

// The reference to Annex I of an EU row's point.
std::string euReference(const Value& point);

// Leva to euro at 1.95583, rounded to cents with halves away from zero.
double toEuro(int64_t leva);
// Value times 100 rounded to the nearest integer (halves away from zero), / 100.
double pyRound2(double v);

}  // namespace kv
