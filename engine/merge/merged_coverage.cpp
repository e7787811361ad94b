// What several downloads cover together: the days no download holds, and the
// stretches of time over which a card's place records can be checked.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/instant.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/merge/merge_parts.h"

namespace kv {

namespace {

// A stretch of time between two texts that compare as instants (or dates).
struct Span {
    std::string a, b;
};

void sortSpans(std::vector<Span>& spans) {
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& x, const Span& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
}

// The date after a YYYY-MM-DD text; the text itself when it is not a date.
std::string dayAfter(const std::string& date) {
    const std::optional<Instant> t = parseTS(date + "T00:00:00Z");
    return t ? dateISO(*t + std::chrono::hours(24)) : date;
}

// Spans meet when the next starts no later than the last ends, or when the
// last ends with the final second of a day and the next starts with the
// following midnight: downloads of adjacent days leave nothing uncovered.
bool meets(const Span& last, const Span& next) {
    if (next.a <= last.b) return true;
    constexpr std::string_view kDayEnd = "T23:59:59Z";
    if (last.b.size() != 10 + kDayEnd.size() || last.b.compare(10, std::string::npos, kDayEnd) != 0) return false;
    return next.a == dayAfter(last.b.substr(0, 10)) + "T00:00:00Z";
}

Record gapRecord(const std::string& from, const std::string& to) {
    Record r;
    r.set("from", from);
    r.set("to", to);
    return r;
}

// One checkable interval per card download that has days: from the moment
// its place records are trusted (or its first day) to the end of its last day.
std::vector<Span> checkableSpans(const std::vector<const Record*>& files) {
    std::vector<Span> spans;
    for (const Record* file : files) {
        DataRange range = dataRange(*file);
        if (range.lo.empty()) continue;
        const std::string& from = str(get(file->at("place_coverage"), "checkable_from"));
        spans.push_back({from.empty() ? range.lo + "T00:00:00Z" : from, range.hi + "T23:59:59Z"});
    }
    return spans;
}

// Overlapping, touching or day-adjacent spans joined; sorted input.
std::vector<Span> joinSpans(const std::vector<Span>& sorted) {
    std::vector<Span> joined;
    for (const Span& s : sorted) {
        if (!joined.empty() && meets(joined.back(), s))
            joined.back().b = std::max(joined.back().b, s.b);
        else
            joined.push_back(s);
    }
    return joined;
}

}  // namespace

List coverageGaps(const std::vector<const Record*>& files) {
    std::vector<Span> ranges;
    for (const Record* file : files) {
        DataRange range = dataRange(*file);
        if (!range.lo.empty()) ranges.push_back({std::move(range.lo), std::move(range.hi)});
    }
    sortSpans(ranges);
    List gaps;
    const std::string* latest = nullptr;
    for (const Span& r : ranges) {
        // A gap is at least one whole day that no download holds.
        if (latest && r.a > dayAfter(*latest)) gaps.emplace_back(gapRecord(*latest, r.a));
        if (!latest || r.b > *latest) latest = &r.b;
    }
    return gaps;
}

Record mergedPlaceCoverage(const std::vector<const Record*>& files) {
    std::vector<Span> spans = checkableSpans(files);
    sortSpans(spans);
    const std::vector<Span> joined = joinSpans(spans);

    List checkable, holes;
    for (size_t i = 0; i < joined.size(); ++i) {
        checkable.emplace_back(List{Value(joined[i].a), Value(joined[i].b)});
        if (i > 0) holes.emplace_back(gapRecord(joined[i - 1].b, joined[i].a));
    }
    bool anyFull = false, anyCheckableFrom = false;
    for (const Record* file : files) {
        const Value& pc = file->at("place_coverage");
        anyFull = anyFull || truthy(get(pc, "full"));
        anyCheckableFrom = anyCheckableFrom || truthy(get(pc, "checkable_from"));
    }
    Value oldest = joined.empty() ? Value() : Value(joined.front().a);

    Record out;
    out.reserve(7);
    out.set("capacity", files.empty() ? Value() : get(files.back()->at("place_coverage"), "capacity"));
    out.set("checkable", Value(std::move(checkable)));
    out.set("checkable_from", anyCheckableFrom ? oldest : Value());
    out.set("count", Value());
    out.set("full", anyFull || !holes.empty());
    out.set("holes", Value(std::move(holes)));
    out.set("oldest", std::move(oldest));
    return out;
}

}  // namespace kv
