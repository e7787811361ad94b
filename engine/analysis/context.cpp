#include "context.h"
#include "common/instant.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/value_views.h"

#include <algorithm>
#include <chrono>

namespace kv {

namespace {

constexpr auto kDay = std::chrono::hours(24);

struct Condition {
    Instant t;
    int64_t code;
};

std::vector<Condition> sortedConditions(const Value& conditions) {
    std::vector<Condition> out;
    for (const Record* r : listM(conditions)) {
        auto t = parseTS(r->at("time"));
        if (!t) continue;
        out.push_back({*t, toInt(r->at("code")).value_or(0)});
    }
    std::stable_sort(out.begin(), out.end(), [](const Condition& a, const Condition& b) { return a.t < b.t; });
    return out;
}

std::vector<OutOfScopePeriod> outOfScope(const std::vector<Condition>& conds) {
    std::vector<OutOfScopePeriod> out;
    std::optional<Instant> open;
    for (const Condition& c : conds) {
        if (c.code == kOutOfScopeBegin && !open) {
            open = c.t;
        } else if (c.code == kOutOfScopeEnd && open) {
            out.push_back({*open, c.t, false});
            open.reset();
        }
    }
    if (open) out.push_back({*open, Instant{}, true});
    return out;
}

bool isCountry(const std::string& c) { return !c.empty() && c != "—"; }

std::vector<RecordedCountry> countries(const Value& places, const Value& borders) {
    std::vector<RecordedCountry> out;
    for (const Record* r : listM(places)) {
        auto t = parseTS(r->at("time"));
        const std::string& c = str(r->at("country"));
        if (t && isCountry(c)) out.push_back({*t, c});
    }
    for (const Record* r : listM(borders)) {
        auto t = parseTS(r->at("time"));
        if (!t) continue;
        for (const char* key : {"left", "entered"}) {
            const std::string& c = str(r->at(key));
            if (isCountry(c)) out.push_back({*t, c});
        }
    }
    // Places were added before crossings, and a crossing's country left
    // before the one entered: the stable sort keeps that order at equal times.
    std::stable_sort(out.begin(), out.end(),
                     [](const RecordedCountry& a, const RecordedCountry& b) { return a.at < b.at; });
    return out;
}

}  // namespace

const std::set<std::string, std::less<>>& aetrOnlyCountries() {
    static const std::set<std::string, std::less<>> codes{
        "AL", "AND", "ARM", "AZ", "BIH", "BY", "GE", "KZ", "MC", "MD", "MK",
        "MNE", "RSM", "RUS", "SRB", "TJ", "TM", "TR", "UA", "UZ", "YU"};
    return codes;
}

bool isAetrOnly(std::string_view code) { return aetrOnlyCountries().count(code) > 0; }

Ctx BuildCtx(const Value& conditions, const Value& places, const Value& borders) {
    Ctx ctx;
    const auto conds = sortedConditions(conditions);
    ctx.outOfScope = outOfScope(conds);
    for (const Condition& c : conds)
        if (c.code == kFerryTrainBegin) ctx.ferryStarts.push_back(c.t);
    ctx.countries = countries(places, borders);
    for (const RecordedCountry& e : ctx.countries)
        if (isAetrOnly(e.code)) ctx.aetrWeeks[mondayOf(e.at)].insert(e.code);
    return ctx;
}

Instant mondayOf(Instant t) {
    const int sinceMonday = (weekday(t) + 6) % 7;
    return dayStart(t) - kDay * sinceMonday;
}

std::string countryAt(const Ctx* ctx, Instant t) {
    if (!ctx) return "";
    std::string result;
    for (const RecordedCountry& e : ctx->countries) {
        if (e.at > t) break;
        if (t - e.at <= std::chrono::seconds(86400)) result = e.code;
    }
    return result;
}

std::vector<std::string> aetrWeek(const Ctx* ctx, Instant t) {
    if (!ctx) return {};
    auto it = ctx->aetrWeeks.find(mondayOf(t));
    if (it == ctx->aetrWeeks.end()) return {};
    return {it->second.begin(), it->second.end()};
}

}  // namespace kv
