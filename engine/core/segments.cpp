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

// A change of one slot and the minute it sorts by.
struct Change {
    int64_t start;
    const Record* record;
};

// Minute at which the change after the current one begins, as the end of the
// current segment (before capping).
int64_t nextStart(const Record& next) {
    const Value* m = next.find("minutes");
    if (!m) return 1440;
    return toInt(*m).value_or(0);
}

// Minutes per activity of one slot's segments.
struct ActivityMinutes {
    int64_t drive = 0, work = 0, avail = 0, rest = 0;

    void add(Activity act, int64_t m) {
        switch (act) {
            case Activity::Drive: drive += m; break;
            case Activity::Work: work += m; break;
            case Activity::Avail: avail += m; break;
            case Activity::Rest: rest += m; break;
            case Activity::Other: break;
        }
    }

    Record record() const {
        Record t;
        t.reserve(4);
        t.set("avail", avail);
        t.set("drive", drive);
        t.set("rest", rest);
        t.set("work", work);
        return t;
    }
};

// The segment record; counted gets the activity the totals count it as
// (unknown card-out time as rest).
Record segmentRecord(Slot slot, int64_t start, int64_t end, const Record& change, bool unitMode, Activity& counted) {
    const ActivityKind kind = activityKind(iget(change, "work_type"));
    const bool card = truthyDefault(change, "card_present", true);
    const bool team = truthy(change.at("team"));
    // With the card out, the activity code means nothing unless the driver
    // entered it by hand (the crew bit is then set).
    const bool unknown = !unitMode && !card && !team;
    counted = unknown ? Activity::Rest : kind.type;
    Record s;
    s.reserve(unknown ? 11 : 10);
    // Keys in ascending order, so every set appends.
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
    if (unknown) s.set("unknown", true);
    return s;
}

void emitSlot(Slot slot, std::vector<Change>& changes, bool unitMode, List& out, ActivityMinutes& minutes) {
    // Changes mostly come in order already.
    const auto earlier = [](const Change& a, const Change& b) { return a.start < b.start; };
    if (!std::is_sorted(changes.begin(), changes.end(), earlier))
        std::stable_sort(changes.begin(), changes.end(), earlier);
    for (size_t i = 0; i < changes.size(); ++i) {
        const int64_t start = clamp(changes[i].start, 0, 1440);
        int64_t end = 1440;
        if (i + 1 < changes.size()) end = std::max(std::min(nextStart(*changes[i + 1].record), int64_t(1440)), start);
        if (end <= start) continue;
        Activity counted = Activity::Other;
        out.emplace_back(segmentRecord(slot, start, end, *changes[i].record, unitMode, counted));
        minutes.add(counted, end - start);
    }
}

}  // namespace

DaySegments daySegments(const List& changes, bool unitMode) {
    // Slots come in order of first appearance.
    std::vector<Change> driver, codriver;
    driver.reserve(changes.size());
    bool codriverFirst = false;
    for (const auto& v : changes) {
        const Record* c = v.record();
        if (!c) continue;
        bool isCodriver = false;
        if (unitMode) {
            const Value* d = c->find("driver");
            isCodriver = d != nullptr && !truthy(*d);
        }
        if (isCodriver && driver.empty() && codriver.empty()) codriverFirst = true;
        (isCodriver ? codriver : driver).push_back({toInt(c->at("minutes")).value_or(0), c});
    }
    DaySegments day;
    day.segments.reserve(driver.size() + codriver.size());
    ActivityMinutes driverMinutes, codriverMinutes;
    if (codriverFirst) emitSlot(Slot::Codriver, codriver, unitMode, day.segments, codriverMinutes);
    emitSlot(Slot::Driver, driver, unitMode, day.segments, driverMinutes);
    if (!codriverFirst) emitSlot(Slot::Codriver, codriver, unitMode, day.segments, codriverMinutes);
    day.totals = driverMinutes.record();
    if (unitMode) day.totalsCodriver = codriverMinutes.record();
    return day;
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
    ActivityMinutes minutes;
    for (const auto& v : segs) {
        const Record* s = v.record();
        if (!s || str(s->at("slot")) != toText(slot)) continue;
        const Activity act = truthy(s->at("unknown")) ? Activity::Rest : activityOf(str(s->at("type")));
        minutes.add(act, toInt(s->at("minutes")).value_or(0));
    }
    return minutes.record();
}

}  // namespace kv
