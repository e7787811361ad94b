/*
 * Condenses a summary's specific conditions, places and border crossings into one Ctx and answers
 * date and country questions from it. BuildCtx sorts the conditions by time first, because pairing
 * out-of-scope begins with ends depends on that order, and then merges places and crossings into
 * one time-sorted country list, from which the AETR weeks are derived. countryAt and aetrWeek only
 * read a finished Ctx and accept a null one; countryAt also depends on the country list staying
 * sorted.
 */
#include "context.h"
#include "common/instant.h"

#include <algorithm>
#include <chrono>

namespace kv {

namespace {

constexpr auto kDay = std::chrono::hours(24);

using Conditions = std::vector<SpecificCondition>;

Conditions sortedConditions(Conditions conds) {
    std::stable_sort(conds.begin(), conds.end(),
                     [](const SpecificCondition& a, const SpecificCondition& b) { return a.time < b.time; });
    return conds;
}

std::vector<OutOfScopePeriod> outOfScope(const Conditions& conds) {
    std::vector<OutOfScopePeriod> out;
    std::optional<Instant> open;
    for (const SpecificCondition& c : conds) {
        // A begin inside an open period and an end without one are both ignored, so begin 08:00,
        // begin 09:00, end 10:00 gives the single period 08:00 to 10:00.
        if (c.code == kOutOfScopeBegin && !open) {
            open = c.time;
        } else if (c.code == kOutOfScopeEnd && open) {
            out.push_back({*open, c.time, false});
            open.reset();
        }
    }
    if (open) out.push_back({*open, Instant{}, true});
    return out;
}

bool isCountry(const std::string& c) { return !c.empty() && c != "—"; }

std::vector<RecordedCountry> countries(const std::vector<Place>& places, const std::vector<BorderCrossing>& borders) {
    std::vector<RecordedCountry> out;
    for (const Place& p : places)
        if (p.time && isCountry(p.country)) out.push_back({*p.time, p.country});
    for (const BorderCrossing& b : borders)
        for (const std::string* c : {&b.left, &b.entered})
            if (isCountry(*c)) out.push_back({b.time, *c});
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

Ctx BuildCtx(const std::vector<SpecificCondition>& conditions, const std::vector<Place>& places,
             const std::vector<BorderCrossing>& borders) {
    Ctx ctx;
    const Conditions conds = sortedConditions(conditions);
    ctx.outOfScope = outOfScope(conds);
    for (const SpecificCondition& c : conds)
        if (c.code == kFerryTrainBegin) ctx.ferryStarts.push_back(c.time);
    ctx.countries = countries(places, borders);
    // Keyed by the week's Monday, so aetrWeek must look up with mondayOf too; the set drops
    // repeated codes.
    for (const RecordedCountry& e : ctx.countries)
        if (isAetrOnly(e.code)) ctx.aetrWeeks[mondayOf(e.at)].insert(e.code);
    return ctx;
}

Ctx BuildCtx(const Value& conditions, const Value& places, const Value& borders) {
    return BuildCtx(readConditions(conditions), readPlaces(places), readBorders(borders));
}

Instant mondayOf(Instant t) {
    // Shifts a Sunday-based weekday number to days since Monday: Monday 1 gives 0, Wednesday 3
    // gives 2, Sunday 0 gives 6.
    const int sinceMonday = (weekday(t) + 6) % 7;
    return dayStart(t) - kDay * sinceMonday;
}

std::string countryAt(const Ctx* ctx, Instant t) {
    if (!ctx) return "";
    std::string result;
    for (const RecordedCountry& e : ctx->countries) {
        if (e.at > t) break;
        // Later entries overwrite earlier ones, so at equal times the last in the list wins, which
        // for a crossing is the country entered. An entry exactly 24 hours old still counts.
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
