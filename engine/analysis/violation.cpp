#include "violation.h"

#include <utility>

#include "engine/core/ordering.h"

namespace kv {

Violation violation(RuleId rule, Stamp time, RuleMessage message, Minutes norm, ViolationContext context,
                    Minutes actual, Minutes over, Severity severity, Stamp end) {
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
    if (*severity == Severity::Warn) {
        ++warn;
        return;
    }
    auto it = byCategory.find(category);
    if (it == byCategory.end()) it = byCategory.emplace(std::string(category), 0).first;
    ++it->second;
    if (euLevel == "MSI") ++msi;
    else if (euLevel == "VSI") ++vsi;
    else if (euLevel == "SI") ++si;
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

ViolationCounters finalize(std::vector<Violation>& violations) {
    sortByKey(violations, [](const Violation& v) { return v.time.sortText(); }, true);
    return summarize(violations);
}

}  // namespace kv
