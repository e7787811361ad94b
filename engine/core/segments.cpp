#include "segments.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "common/instant.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"

namespace kv {

ActivityKind activityKind(int64_t code) {
    switch (code) {
        case 0: return {Activity::Rest, "Почивка"};
        case 1: return {Activity::Avail, "Разположение"};
        case 2: return {Activity::Work, "Работа"};
        case 3: return {Activity::Drive, "Шофиране"};
        default: return {Activity::Rest, "?"};
    }
}

namespace {

struct SlotGroup {
    Slot slot;
    std::vector<const Record*> changes;
};

// Minute at which the change after the current one begins, as the end of the
// current segment (before capping).
int64_t nextStart(const Record& next) {
    const Value* m = next.find("minutes");
    if (!m) return 1440;
    return toInt(*m).value_or(0);
}

Record segmentRecord(Slot slot, int64_t start, int64_t end, const Record& change, bool unitMode) {
    ActivityKind kind = activityKind(iget(change, "work_type"));
    Record s;
    s.reserve(10);
    // Keys in ascending order, so every set appends.
    const bool card = truthyDefault(change, "card_present", true);
    const bool team = truthy(change.at("team"));
    s.set("card", card);
    if (unitMode) {
        s.set("crew_codriver", Value());
    } else {
        const Value* d = change.find("driver");
        s.set("crew_codriver", d != nullptr && !truthy(*d));
    }
    s.set("end", end);
    s.set("label", kind.label);
    s.set("minutes", end - start);
    s.set("slot", toText(slot));
    s.set("start", start);
    s.set("team", team);
    s.set("type", toText(kind.type));
    // With the card out, the activity code means nothing unless the driver
    // entered it by hand (the crew bit is then set).
    if (!unitMode && !card && !team) s.set("unknown", true);
    return s;
}

void emitGroup(const SlotGroup& g, bool unitMode, List& out) {
    std::vector<std::pair<int64_t, const Record*>> sorted;
    sorted.reserve(g.changes.size());
    for (const Record* c : g.changes) sorted.emplace_back(toInt(c->at("minutes")).value_or(0), c);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < sorted.size(); ++i) {
        int64_t start = clamp(sorted[i].first, 0, 1440);
        int64_t end = 1440;
        if (i + 1 < sorted.size()) end = std::max(std::min(nextStart(*sorted[i + 1].second), int64_t(1440)), start);
        if (end > start) out.emplace_back(segmentRecord(g.slot, start, end, *sorted[i].second, unitMode));
    }
}

}  // namespace

List segments(const List& changes, bool unitMode) {
    std::vector<SlotGroup> groups;
    for (const auto& v : changes) {
        const Record* c = v.record();
        if (!c) continue;
        Slot slot = Slot::Driver;
        if (unitMode) {
            const Value* d = c->find("driver");
            if (d != nullptr && !truthy(*d)) slot = Slot::Codriver;
        }
        auto it = std::find_if(groups.begin(), groups.end(), [&](const SlotGroup& g) { return g.slot == slot; });
        if (it == groups.end()) {
            groups.push_back({slot, {}});
            it = groups.end() - 1;
        }
        it->changes.push_back(c);
    }
    List out;
    out.reserve(changes.size());
    for (const auto& g : groups) emitGroup(g, unitMode, out);
    return out;
}

void endDayAt(Record& day, int64_t minute, bool unitMode) {
    List* segs = day["segments"].list();
    if (!segs) return;
    const int64_t limit = clamp(minute, 0, 1440);
    for (Slot slot : {Slot::Driver, Slot::Codriver}) {
        // The slot's last segment is the one that runs to the end of the day.
        for (auto it = segs->rbegin(); it != segs->rend(); ++it) {
            Record* s = it->record();
            if (!s || str(s->at("slot")) != toText(slot)) continue;
            const int64_t start = iget(*s, "start");
            if (iget(*s, "end") != 1440) break;
            if (limit > start) {
                s->set("end", limit);
                s->set("minutes", limit - start);
            } else {
                segs->erase(std::next(it).base());
            }
            break;
        }
    }
    day.set("totals", totals(*segs, Slot::Driver));
    if (unitMode) day.set("totals_codriver", totals(*segs, Slot::Codriver));
}

Record totals(const List& segs, Slot slot) {
    int64_t drive = 0, work = 0, avail = 0, rest = 0;
    for (const auto& v : segs) {
        const Record* s = v.record();
        if (!s || str(s->at("slot")) != toText(slot)) continue;
        int64_t m = toInt(s->at("minutes")).value_or(0);
        const Activity act = truthy(s->at("unknown")) ? Activity::Rest : activityOf(str(s->at("type")));
        switch (act) {
            case Activity::Drive: drive += m; break;
            case Activity::Work: work += m; break;
            case Activity::Avail: avail += m; break;
            case Activity::Rest: rest += m; break;
            case Activity::Other: break;
        }
    }
    Record t;
    t.reserve(4);
    t.set("avail", avail);
    t.set("drive", drive);
    t.set("rest", rest);
    t.set("work", work);
    return t;
}

}  // namespace kv
