// Joining the days and the record lists of several downloads.
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/json.h"
#include "engine/core/ordering.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_views.h"
#include "engine/merge/merge_parts.h"

namespace kv {

namespace {

// Keys by which a merged list is ordered, tried in this order.
constexpr std::string_view kTimeKeys[] = {"time",  "begin", "inserted", "first_use",
                                          "start", "date",  "old_time", "new_time"};

// The first time key the record has (whatever its value), or "" for none.
std::string_view timeKeyOf(const Record& r) {
    for (std::string_view k : kTimeKeys)
        if (r.has(k)) return k;
    return {};
}

}  // namespace

Value deepCopy(const Value& v) {
    Value out;
    if (!parseJSON(toJSON(v), out)) return v;  // cannot happen for a value we wrote ourselves
    return out;
}

std::string pyStr0(const Value& v) { return truthy(v) ? pyStr(v) : std::string(); }

List unionList(const std::vector<const Value*>& lists, const Value& reference) {
    List taken;
    std::unordered_set<std::string> seen;
    for (const Value* l : lists) {
        if (!l || !l->isList()) continue;
        for (const Value& e : l->asList())
            if (seen.insert(canon(e)).second) taken.push_back(e);
    }
    if (taken.empty() || !taken.front().isRecord()) return taken;
    const std::string key(timeKeyOf(taken.front().asRecord()));
    if (key.empty()) return taken;

    bool descending = false;
    if (const List* ref = reference.list(); ref && ref->size() >= 2 && ref->front().isRecord())
        descending = pyStr0(ref->front().asRecord().at(key)) > pyStr0(orRecord(ref->back()).at(key));
    sortByStr(taken, [&](const Record& r) { return pyStr0(r.at(key)); }, descending);
    return taken;
}

List mergeDays(const std::vector<const Record*>& files) {
    // A file's first day may begin cut by its ring and its last day ends at
    // its download: another file's whole day is kept before either, and a
    // last day only fills a date no other file holds.
    struct Held {
        const Record* day;
        bool last;
    };
    std::map<std::string, Held> held;  // std::string orders bytes as unsigned, as texts compare
    for (const Record* file : files) {
        const std::vector<const Record*> days = daysOf(*file);
        std::string lastDate;
        for (const Record* day : days) lastDate = std::max(lastDate, str(day->at("date")));
        for (size_t i = 0; i < days.size(); ++i) {
            const Record* day = days[i];
            const std::string& date = str(day->at("date"));
            const bool last = date == lastDate;
            auto it = held.find(date);
            if (it == held.end())
                held.emplace(date, Held{day, last});
            else if (it->second.last || (i != 0 && !last))
                it->second = Held{day, last};
        }
    }
    List out;
    out.reserve(held.size());
    for (const auto& [date, h] : held) out.emplace_back(*h.day);
    return out;
}

}  // namespace kv
