#include "work_periods.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/legal_limits.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"

namespace kv {

namespace {

constexpr auto kPeriodRest = std::chrono::minutes(limits::kWorkingDayEndRest);
constexpr auto kEntryWindow = std::chrono::hours(3); // how far an entry may lie outside its period
constexpr auto kSessionAfterEnd = std::chrono::hours(24 * 3650);

// Where the card's place records can be checked.
class Coverage {
public:
    explicit Coverage(const Value& v) {
        if (const List* l = v.list()) {
            isList_ = true;
            for (const Value& e : *l)
                ivs_.push_back({parseTS(get(e, 0)).value_or(Instant{}), parseTS(get(e, 1)).value_or(Instant{})});
        } else {
            from_ = parseTS(v);
        }
    }

    // The card no longer holds the place records of instant t.
    bool uncheckable(Instant t) const {
        if (isList_)
            return std::none_of(ivs_.begin(), ivs_.end(),
                                [&](const auto& iv) { return !(t < iv.first) && !(t > iv.second); });
        return from_ && t < *from_;
    }

private:
    bool isList_ = false;
    std::vector<std::pair<Instant, Instant>> ivs_;
    std::optional<Instant> from_;
};

struct Period {
    Instant start, end;
    int64_t drive = 0, work = 0, avail = 0;
    int64_t activity() const { return drive + work + avail; }
};

struct Entry {
    Instant t;
    const Record* p;
};

std::vector<Seg> clipToSession(std::vector<Seg> segs, const CardSession& s) {
    std::vector<Seg> out;
    for (Seg& g : segs) {
        if (!(g.en > s.inserted)) continue;
        if (s.ended && !(g.st < *s.ended)) continue;
        if (s.inserted > g.st) g.st = s.inserted;
        if (s.ended && *s.ended < g.en) g.en = *s.ended;
        out.push_back(std::move(g));
    }
    return out;
}

// The first parts of split daily rests of 7 h or more, which do not end a
// work period.
std::vector<Block> longFirstPartsOf(const std::vector<Seg>& segs) {
    const Timeline tl = timelineOf(segs, nullptr);
    std::vector<Block> out;
    for (size_t i = 0; i < tl.blocks.size(); ++i)
        if (tl.splitFirstPart[i]) out.push_back(tl.blocks[i]);
    return out;
}

bool insideBlock(const std::vector<Block>& blocks, const Seg& g) {
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const Block& b) { return !(g.st < b.start) && !(g.en > b.end); });
}

std::vector<Period> periodsOf(const std::vector<Seg>& segs) {
    std::vector<Period> out;
    std::optional<Period> cur;
    const std::vector<Block> firstParts = longFirstPartsOf(segs);
    for (const Seg& g : segs) {
        if (g.act == Activity::Rest) {
            if (g.en - g.st >= kPeriodRest && !insideBlock(firstParts, g)) {
                if (cur) out.push_back(*cur);
                cur.reset();
            } else if (cur) {
                cur->end = g.en;
            }
            continue;
        }
        if (!cur) {
            cur.emplace();
            cur->start = g.st;
        }
        cur->end = g.en;
        const int64_t m = mins(g.st, g.en);
        switch (g.act) {
            case Activity::Drive: cur->drive += m; break;
            case Activity::Work: cur->work += m; break;
            case Activity::Avail: cur->avail += m; break;
            case Activity::Rest:
            case Activity::Other: break;
        }
    }
    if (cur) out.push_back(*cur);
    return out;
}

std::vector<Entry> entriesOf(const List& places) {
    std::vector<Entry> out;
    for (const Value& v : places) {
        const Record* p = v.record();
        if (!p) continue;
        if (auto t = parseTS(p->at("time"))) out.push_back({*t, p});
    }
    return out;
}

struct Bounds {
    Instant dataStart, dataEnd;
    bool insertedBeforeData = false;  // the session's card went in before the first downloaded day
};

// first: the first period with activity, whose begin lies before the data
// when the session's card was inserted before it.
Record periodRecord(const std::vector<Period>& periods, size_t i, const std::vector<Entry>& entries,
                    const Coverage& cov, const Bounds& data, bool first) {
    const Period& p = periods[i];
    Instant beginFrom = p.start - kEntryWindow;
    if (i >= 1 && periods[i - 1].end > beginFrom) beginFrom = periods[i - 1].end;
    Instant endTo = p.end + kEntryWindow;
    if (i + 1 < periods.size() && periods[i + 1].start < endTo) endTo = periods[i + 1].start;

    // Of the entries in each window, the begin entry nearest the period's start and the end entry
    // nearest its end: a period with two card insertions may hold more than one of each.
    const Record* begin = nullptr;
    const Record* endEntry = nullptr;
    Duration beginGap{}, endGap{};
    for (const Entry& e : entries) {
        if (truthy(e.p->at("is_begin"))) {
            if (e.t < beginFrom || e.t > p.end) continue;
            const Duration gap = e.t < p.start ? p.start - e.t : e.t - p.start;
            if (!begin || gap < beginGap) {
                begin = e.p;
                beginGap = gap;
            }
        } else if (!(e.t < p.start) && !(e.t > endTo)) {
            const Duration gap = e.t < p.end ? p.end - e.t : e.t - p.end;
            if (!endEntry || gap < endGap) {
                endEntry = e.p;
                endGap = gap;
            }
        }
    }

    using State = PeriodState;
    State beginState = State::Ok, endState = State::Ok;
    const bool beginInData = p.start > data.dataStart && !(first && data.insertedBeforeData);
    if (!begin)
        beginState = beginInData ? (cov.uncheckable(beginFrom) ? State::Overwritten : State::Missing) : State::Unknown;
    if (!endEntry)
        endState =
            p.end < data.dataEnd ? (cov.uncheckable(p.start) ? State::Overwritten : State::Missing) : State::Ongoing;

    // Keys in ascending order, so that each one is appended.
    Record r;
    r.reserve(11);
    r.set("avail", p.avail);
    r.set("begin", begin ? Value(*begin) : Value());
    r.set("begin_state", toText(beginState));
    r.set("drive", p.drive);
    r.set("end", iso(p.end));
    r.set("end_entry", endEntry ? Value(*endEntry) : Value());
    r.set("end_state", toText(endState));
    r.set("minutes", mins(p.start, p.end));
    r.set("missing", beginState == State::Missing || endState == State::Missing);
    r.set("start", iso(p.start));
    r.set("work", p.work);
    return r;
}

}  // namespace

List workPeriods(const DayList& days, const List& places, const std::optional<CardSession>& session,
                 const Value& coverage, Slot slot) {
    std::vector<Seg> segs = absSegments(days, nullptr, slot);
    if (session) segs = clipToSession(std::move(segs), *session);
    if (segs.empty()) return {};

    Bounds data{segs.front().st, segs.back().en};
    if (session) {
        data.insertedBeforeData = session->inserted < dayBase(*days.front());
        data.dataStart = session->inserted - minute(1);
        if (session->ended) data.dataEnd = *session->ended + kSessionAfterEnd;
    }

    const std::vector<Period> periods = periodsOf(segs);
    const std::vector<Entry> entries = entriesOf(places);
    const Coverage cov(coverage);
    List out;
    for (size_t i = 0; i < periods.size(); ++i)
        if (periods[i].activity() != 0) out.push_back(periodRecord(periods, i, entries, cov, data, out.empty()));
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace kv
