/*
 * Builds violation records, tallies them and puts a report's list in order. The classification is
 * made once, when violation() creates the record, so the counters later read the stored level and
 * fine instead of judging again. finalize() sorts the caller's list in place and then counts it
 * through summarize(), which passes each entry to add().
 */
#include "violation.h"

#include <algorithm>
#include <compare>
#include <utility>

#include "engine/core/ordering.h"

namespace kv {

Violation violation(RuleId rule, Stamp time, RuleMessage message, Minutes norm, ViolationContext context,
                    Minutes actual, Minutes over, Severity severity, Stamp end) {
    // An over given by the caller wins. The stored value keeps its sign while classify gets the
    // size: actual 600 against norm 660 stores -60 and passes 60.
    if (!over && norm && actual) over = *actual - *norm;
    Minutes excess;
    if (over) excess = *over < 0 ? -*over : *over;
    Violation v;
    v.rule = rule;
    v.time = std::move(time);
    v.end = std::move(end);
    v.message = std::move(message);
    v.norm = norm;
    v.actual = actual;
    v.over = over;
    v.severity = severity;
    v.context = context;
    v.cls = classify(rule, actual, excess, context.nobreak);
    return v;
}

void ViolationCounters::add(std::optional<Severity> severity, std::string_view category, std::string_view euLevel,
                            int64_t fine) {
    if (!severity) return;
    // Warnings leave here, so they never reach the categories, levels or fines.
    if (*severity == Severity::Warn) {
        ++warn;
        return;
    }
    auto it = byCategory.find(category);
    // The lookup works on the view; an owned key is built only for a category's first violation.
    if (it == byCategory.end()) it = byCategory.emplace(std::string(category), 0).first;
    ++it->second;
    if (euLevel == "MSI")
        ++msi;
    else if (euLevel == "VSI")
        ++vsi;
    else if (euLevel == "SI")
        ++si;
    fineBgn += fine;
    ++bad;
}

ViolationCounters summarize(const std::vector<Violation>& violations) {
    ViolationCounters out;
    for (const Violation& v : violations)
        out.add(v.severity, ruleCategory(v.rule), v.cls.eu ? std::string_view(v.cls.eu->level) : std::string_view(),
                v.cls.fineBgn);
    return out;
}

namespace {

// Instants whose iso texts have four-digit years (0001 to 9999).
constexpr int64_t kYear10000 = 253402300800;  // 10000-01-01 in Unix seconds

// The order of an instant's iso text, without writing it: the seconds, then
// a text with a fraction ("…:05.250000Z") before the one without ("…:05Z",
// '.' < 'Z'), then the microseconds it shows.
struct IsoOrder {
    // The defaulted comparison goes by declaration order, so these members must not be rearranged.
    int64_t sec;
    int whole;
    int32_t micro;
    auto operator<=>(const IsoOrder&) const = default;
};

bool plainYear(const Stamp& s) { return s.at && s.at->sec >= Instant::kZeroSec && s.at->sec < kYear10000; }

}  // namespace

ViolationCounters finalize(std::vector<Violation>& violations) {
    // One time without a plain instant switches the whole list to text keys, because a single sort
    // cannot mix both kinds.
    const bool instants =
        std::all_of(violations.begin(), violations.end(), [](const Violation& v) { return plainYear(v.time); });
    if (instants)
        sortByKey(
            violations,
            [](const Violation& v) {
                const Instant t = *v.time.at;
                // With nsec 500 the key is {sec, 0, 0}, still below the whole second's {sec, 1,
                // 0}.
                return IsoOrder{t.sec, t.nsec == 0 ? 1 : 0, t.nsec / 1000};
            },
            true);
    else
        sortByKey(
            violations, [](const Violation& v) { return v.time.sortText(); }, true);
    return summarize(violations);
}

}  // namespace kv
