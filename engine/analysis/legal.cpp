/*
 * Holds the rule catalogue and grades a measured value against it. buildEntries lists the rules as
 * data, and tables() turns them once into lookup maps and an array by rule id, filling in the
 * texts that are derived from them. Both classify overloads find a rule there and pass it to
 * classifyBy, which picks the EU row from the actual value and the fine from the excess. The
 * results point into the static tables, so those must stay unchanged after they are built.
 */
#include "legal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/instant.h"
#include "engine/analysis/violation.h"
#include "engine/core/text.h"

namespace kv {

namespace {

using Test = EuPredicate::Test;

constexpr double kLevaPerEuro = 1.95583;

// With nobreak set, the row applies only if the caller also reports a working day without a break;
// otherwise the search moves on to the next row.
EuRow atLeast(const char* level, int point, int64_t limit, bool nobreak = false) {
    return {{Test::ActualAtLeast, limit, nobreak}, level, Value(point)};
}
EuRow below(const char* level, int point, int64_t limit) {
    return {{Test::ActualBelow, limit, false}, level, Value(point)};
}
EuRow overAtLeast(const char* level, int point, int64_t limit) {
    return {{Test::OverAtLeast, limit, false}, level, Value(point)};
}
EuRow always(const char* level, const char* point) {
    return {{Test::Always, 0, false}, level, Value(point)};
}

// Each bound is the largest excess, in minutes, that still costs the amount beside it, and the
// last tier is open. tiers(60, 100, 120, 300, 500) gives 100 for an excess of 60, 300 for 61 and
// 500 for 121.
std::vector<FineTier> tiers(int64_t b1, int64_t a1, int64_t b2, int64_t a2, int64_t rest) {
    return {{b1, a1}, {b2, a2}, {-1, rest}};
}
std::vector<FineTier> fixedFine(int64_t amount) { return {{-1, amount}}; }

struct CatalogueEntry {
    RuleId id;
    const char* category;
    Rule rule;
};

// Rows must run from the gravest level to the mildest, because classifyBy stops at the first that
// holds: 700 minutes under DailyDriveNoext meets both the 660 and the 600 limit and must come out
// as VSI. At 850 minutes the MSI row holds only with nobreak; without it the result is VSI again.
// A rule without rows gets no EU level, and one without tiers gets a fine of 0.
std::vector<CatalogueEntry> buildEntries() {
    const std::string a93b = "чл. 93б, ";
    return {
        {RuleId::DailyDriveNoext, "Дневно шофиране",
         {"Дневно шофиране (над 9 ч, без право на удължаване)",
          {atLeast("MSI", 4, 810, true), atLeast("VSI", 3, 660), atLeast("SI", 2, 600)},
          a93b + "ал. 1", tiers(60, 100, 120, 300, 500)}},
        {RuleId::DailyDriveExt, "Дневно шофиране",
         {"Дневно шофиране (над удължените 10 ч)",
          {atLeast("MSI", 7, 900, true), atLeast("VSI", 6, 720), atLeast("SI", 5, 660)},
          a93b + "ал. 1", tiers(60, 100, 120, 300, 500)}},
        {RuleId::WeeklyDrive, "Седмично шофиране",
         {"Седмично шофиране (над 56 ч)",
          {atLeast("MSI", 10, 4200), atLeast("VSI", 9, 3900), atLeast("SI", 8, 3600)},
          a93b + "ал. 2", tiers(240, 100, 840, 300, 500)}},
        {RuleId::FortnightDrive, "Шофиране за 2 седмици",
         {"Шофиране за 2 поредни седмици (над 90 ч)",
          {atLeast("MSI", 13, 6750), atLeast("VSI", 12, 6300), atLeast("SI", 11, 6000)},
          a93b + "ал. 3", tiers(600, 100, 1350, 300, 500)}},
        {RuleId::ContinuousDrive, "Непрекъснато шофиране",
         {"Непрекъснато шофиране (над 4:30 ч)",
          {atLeast("VSI", 15, 360), atLeast("SI", 14, 300)},
          a93b + "ал. 4", tiers(30, 100, 90, 300, 500)}},
        {RuleId::DailyRestRegular, "Дневна почивка",
         {"Нормална дневна почивка (под 11 ч)",
          {below("VSI", 17, 510), below("SI", 16, 600)},
          a93b + "ал. 6", tiers(60, 100, 150, 300, 500)}},
        {RuleId::DailyRestReduced, "Дневна почивка",
         {"Намалена дневна почивка (под 9 ч)",
          {below("VSI", 19, 420), below("SI", 18, 480)},
          a93b + "ал. 7", tiers(60, 200, 120, 300, 500)}},
        {RuleId::DailyRestSplit, "Дневна почивка",
         {"Разделена дневна почивка (втора част под 9 ч)",
          {below("VSI", 21, 420), below("SI", 20, 480)},
          a93b + "ал. 8", tiers(60, 100, 120, 300, 500)}},
        {RuleId::DailyRestCrew, "Дневна почивка",
         {"Дневна почивка при екипаж (под 9 ч за 30 ч)",
          {below("VSI", 23, 420), below("SI", 22, 480)},
          a93b + "ал. 9", tiers(60, 100, 120, 300, 500)}},
        {RuleId::WeeklyRestReduced, "Седмична почивка",
         {"Намалена седмична почивка (под 24 ч)",
          {below("VSI", 25, 1200), below("SI", 24, 1320)},
          a93b + "ал. 10", tiers(120, 100, 240, 200, 500)}},
        {RuleId::WeeklyRestRegular, "Седмична почивка",
         {"Нормална седмична почивка (под 45 ч, без право на намаляване)",
          {below("VSI", 27, 2160), below("SI", 26, 2520)},
          a93b + "ал. 11", tiers(180, 100, 570, 200, 500)}},
        {RuleId::SixDays, "Седмична почивка",
         {"Седмична почивка след повече от 6×24 ч",
          {overAtLeast("VSI", 28, 720), overAtLeast("SI", 28, 180)}, "", {}}},
        {RuleId::WeeklyComp, "Седмична почивка", {"Некомпенсирана намалена седмична почивка", {}, "", {}}},
        {RuleId::TwoReducedWeekly, "Седмична почивка", {"Две поредни намалени седмични почивки", {}, "", {}}},
        {RuleId::WorkWeek60, "Седмично работно време", {"Седмично работно време (над 60 ч)", {}, "", {}}},
        {RuleId::WorkBreaks, "Прекъсване в работното време",
         {"Прекъсване в работното време (Дир. 2002/15)", {}, "", {}}},
        {RuleId::WorkAvg48, "Средно работно време", {"Средно работно време над 48 ч", {}, "", {}}},
        {RuleId::NightWork, "Нощен труд", {"Нощен труд — работно време над 10 ч за 24 ч", {}, "", {}}},
        {RuleId::DriveWithoutCard, "Шофиране без карта",
         {"Шофиране без карта на водача в тахографа", {always("VSI", "гр. 2, т. 13")}, "чл. 93в, ал. 2",
          fixedFine(500)}},
        {RuleId::ManualEntryMissing, "Невъведени ръчни записи",
         {"Невъведени ръчни записи за времето извън превозното средство", {always("VSI", "гр. 2, т. 17")},
          "чл. 93в, ал. 11", fixedFine(500)}},
        {RuleId::MissingCountry, "Държава начало/край",
         {"Невъведен символ на държава (начало/край на работния ден)", {}, "чл. 93в, ал. 16", fixedFine(100)}},
    };
}

struct Tables {
    std::map<std::string, Rule, std::less<>> rules;
    std::map<std::string, std::string, std::less<>> categories;
    // Indexed by the numeric value of RuleId. The pointers stay valid because map nodes do not
    // move when others are inserted or when the map itself is moved; copying a Tables would leave
    // the copy pointing into the source.
    const Rule* byId[kRuleCount] = {};  // into rules
};

const Tables& tables() {
    // A function-local static is built on the first call, and the language makes concurrent first
    // calls wait for it.
    static const Tables t = [] {
        Tables out;
        for (auto& e : buildEntries()) {
            Rule& r = e.rule;
            for (EuRow& row : r.eu) {
                row.label = levelLabel(row.level);
                row.reference = euReference(row.point);
            }
            if (!r.ref.empty()) r.fineRef = "ЗАвП " + r.ref;
            r.unrankedLabel = levelLabel("");
            r.category = e.category;
            out.categories.emplace(toText(e.id), e.category);
            // Comes last in the loop because it moves the rule into the map; the labels,
            // references and category have to be written before that.
            out.byId[int(e.id)] = &out.rules.emplace(toText(e.id), std::move(r)).first->second;
        }
        return out;
    }();
    return t;
}

// Rules whose fine does not depend on an excess.
bool fixedFineKey(std::string_view key) {
    // A key that names no rule is not a fixed-fine key, so fineFor gives it 0.
    const std::optional<RuleId> id = ruleOf(key);
    if (!id) return false;
    switch (*id) {
        case RuleId::MissingCountry:
        case RuleId::DriveWithoutCard:
        case RuleId::ManualEntryMissing: return true;
        default: return false;
    }
}

int64_t fineFor(std::string_view key, const Rule& rule, Minutes excess) {
    if (rule.tiers.empty()) return 0;
    // A positive excess takes the first tier that covers it, so tiers must be in ascending order
    // with the open one last: for WeeklyDrive 240 minutes cost 100, 241 cost 300 and 841 cost 500.
    // An absent, zero or negative excess leads to a fine only for the fixed-fine rules.
    if (excess && *excess > 0) {
        for (const FineTier& t : rule.tiers)
            if (t.bound == -1 || t.bound >= *excess) return t.amount;
        return 0;
    }
    if (fixedFineKey(key)) return rule.tiers.front().amount;
    return 0;
}

Classification classifyBy(std::string_view key, const Rule* known, Minutes actual, Minutes excess, bool nobreak) {
    // Stands in for an unknown rule: with no rows and no tiers, the code below yields no EU row
    // and a fine of 0 without special cases.
    static const Rule kUnknown;
    const Rule& rule = known ? *known : kUnknown;
    Classification out;
    out.key = key;
    out.rule = known;
    // Without an actual value no row is tried, not even an Always row, though the fine is still
    // worked out. An absent excess counts as 0 for the rows.
    if (actual) {
        for (const EuRow& r : rule.eu)
            if (r.pred.holds(*actual, excess.value_or(0), nobreak)) {
                // Points into the static catalogue, so the result owns no copy of the row.
                out.eu = &r;
                break;
            }
    }
    out.fineBgn = fineFor(key, rule, excess);
    return out;
}

}  // namespace

std::string euReference(const Value& point) {
    // A text point already carries its own wording and is appended as it stands; a numeric one
    // gets the point abbreviation in front.
    if (point.isString()) return "Регл. (ЕС) 2016/403, Прил. I, " + point.asString();
    return "Регл. (ЕС) 2016/403, Прил. I, т. " + pyStr(point);
}

// The pointer is used unchecked, so a new RuleId needs an entry in buildEntries before it is
// passed here. The view refers to static storage and does not expire.
std::string_view ruleCategory(RuleId rule) { return tables().byId[int(rule)]->category; }

bool EuPredicate::holds(int64_t actual, int64_t excess, bool nobreak) const {
    if (needsNobreak && !nobreak) return false;
    switch (test) {
        case Test::Always: return true;
        case Test::ActualAtLeast: return actual >= limit;
        case Test::ActualBelow: return actual < limit;
        // Ignores the actual value: SixDays is graded by the excess alone, so 200 minutes over is
        // SI and 720 is VSI.
        case Test::OverAtLeast: return excess >= limit;
    }
    return false;
}

const std::map<std::string, Rule, std::less<>>& ruleCatalogue() { return tables().rules; }

std::string ruleCategory(std::string_view key) {
    const auto& c = tables().categories;
    auto it = c.find(key);
    return it != c.end() ? it->second : std::string(key);
}

std::string levelLabel(std::string_view level) {
    if (level == "MSI") return "Най-сериозно (MSI)";
    if (level == "VSI") return "Много сериозно (VSI)";
    if (level == "SI") return "Сериозно (SI)";
    // Also reached for the empty level, which is how tables() obtains the label for results
    // without an EU row.
    return "Леко";
}

double pyRound2(double v) { return std::round(v * 100.0) / 100.0; }

// For example, 100 leva divide to 51.129 and become 51.13 euro.
double toEuro(int64_t leva) { return pyRound2(double(leva) / kLevaPerEuro); }

Classification classify(std::string_view key, Minutes actual, Minutes excess, bool nobreak) {
    const auto& rules = ruleCatalogue();
    auto it = rules.find(key);
    // An unknown key is passed on as a null rule instead of failing.
    return classifyBy(key, it != rules.end() ? &it->second : nullptr, actual, excess, nobreak);
}

Classification classify(RuleId rule, Minutes actual, Minutes excess, bool nobreak) {
    return classifyBy(toText(rule), tables().byId[int(rule)], actual, excess, nobreak);
}

}  // namespace kv
