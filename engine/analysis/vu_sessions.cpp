#include "vu_sessions.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/timeline.h"
#include "engine/analysis/work_periods.h"

namespace kv {

namespace {

constexpr int64_t kRejoinMinutes = 7 * 60;      // a shorter withdrawal keeps the session open
constexpr int64_t kUnwithdrawnHours = 24;       // end of a session whose withdrawal is missing
constexpr int64_t kEntryToleranceMinutes = 30;  // entries just around the session still belong to it

// One session of one card: its insertion records joined while the card was
// back within 7 hours of a recorded withdrawal.
struct Chain {
    Instant ins;
    std::optional<Instant> wd;
    std::vector<const CardInsertion*> items;
};

struct Card {
    std::string_view number;
    std::vector<const CardInsertion*> records;
};

// One place entry of the card, with its instant.
struct Entry {
    Instant t;
    const Place* place;
};

using Insertions = std::vector<CardInsertion>;
using Latest = std::map<std::string_view, Instant, std::less<>>;

// The insertion records by card, cards in the order first met.
std::vector<Card> cardsOf(const Insertions& iw) {
    std::vector<Card> cards;
    std::unordered_map<std::string_view, size_t> index;
    for (const CardInsertion& r : iw) {
        if (r.number.empty() || !r.inserted) continue;
        auto [it, fresh] = index.emplace(r.number, cards.size());
        if (fresh) cards.push_back(Card{r.number, {}});
        cards[it->second].records.push_back(&r);
    }
    return cards;
}

// The latest insertion into each slot, whatever the card.
Latest latestBySlot(const Insertions& iw) {
    Latest latest;
    for (const CardInsertion& r : iw) {
        if (!r.inserted) continue;
        auto [it, fresh] = latest.emplace(r.slotText, *r.inserted);
        if (!fresh && *r.inserted > it->second) it->second = *r.inserted;
    }
    return latest;
}

std::vector<Chain> chainsOf(std::vector<const CardInsertion*> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const CardInsertion* a, const CardInsertion* b) { return a->insertedText < b->insertedText; });
    std::vector<Chain> chains;
    for (const CardInsertion* r : records) {
        Instant ins = *r->inserted;
        std::optional<Instant> wd = r->withdrawn;
        if (!chains.empty()) {
            Chain& last = chains.back();
            // A record without a withdrawal closes its session: the card's
            // next record is a new stay, not a part of it.
            if (last.wd && ins - *last.wd < minute(kRejoinMinutes)) {
                last.items.push_back(r);
                last.wd = wd;
                continue;
            }
        }
        chains.push_back(Chain{ins, wd, {r}});
    }
    return chains;
}

bool stillInserted(const Chain& c, const Latest& latest) {
    if (c.wd) return false;
    const CardInsertion& last = *c.items.back();
    auto it = latest.find(last.slotText);
    return it == latest.end() || !(*last.inserted < it->second);
}

// The first insertion after t of the same card or into the same slot.
std::optional<Instant> nextInsertion(const Insertions& iw, const CardInsertion& of, Instant t) {
    std::optional<Instant> next;
    for (const CardInsertion& r : iw) {
        const std::optional<Instant>& ins = r.inserted;
        if (!ins || !(*ins > t) || (next && !(*ins < *next))) continue;
        if (r.number == of.number || r.slotText == of.slotText) next = ins;
    }
    return next;
}

// A session without a withdrawal that is not the card still inserted ends
// 24 hours after its last insertion, or earlier where the card, or another
// card in its slot, is inserted next.
std::optional<Instant> sessionEnd(const Chain& c, bool inserted, const Insertions& iw) {
    if (c.wd) return c.wd;
    if (inserted) return std::nullopt;
    const CardInsertion& last = *c.items.back();
    const Instant ins = *last.inserted;
    Instant end = ins + std::chrono::hours(kUnwithdrawnHours);
    if (auto next = nextInsertion(iw, last, ins); next && *next < end) end = *next;
    return end;
}

// dataStart: the start of the first downloaded day; a card inserted before it
// may have had its begin entry made outside the file.
SessionWithoutActivity sessionOf(const Chain& c, const std::vector<Entry>& entries, bool inserted, Instant dataStart) {
    const Duration tolerance = minute(kEntryToleranceMinutes);
    const Place* begin = nullptr;
    const Place* endEntry = nullptr;
    for (const Entry& e : entries) {
        if (c.wd && e.t > *c.wd + tolerance) continue;
        if (e.place->isBegin) {
            if (!begin && !(e.t < c.ins - tolerance)) begin = e.place;
        } else if (!(e.t < c.ins)) {
            endEntry = e.place;
        }
    }
    using State = PeriodState;
    const State endState = endEntry   ? State::Ok
                           : inserted ? State::Ongoing
                           : !c.wd    ? State::NoWithdrawal
                                      : State::Missing;
    const State beginState = begin ? State::Ok : c.ins < dataStart ? State::Unknown : State::Missing;
    return SessionWithoutActivity{c.ins, c.wd, CountryEntries(begin, beginState, endEntry, endState)};
}

// Newest start first (keys: the starts' texts); entries of one start keep
// their order.
void newestFirst(std::vector<UnitPeriod>& out, const std::vector<std::string>& keys) {
    std::vector<size_t> idx(out.size());
    std::iota(idx.begin(), idx.end(), size_t(0));
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return keys[b] < keys[a]; });
    std::vector<UnitPeriod> sorted;
    sorted.reserve(out.size());
    for (size_t i : idx) sorted.push_back(std::move(out[i]));
    out = std::move(sorted);
}

}  // namespace

std::vector<UnitPeriod> vuSessions(const AnalysisInput& in) {
    const Insertions& iw = in.cardIW;
    const Latest latest = latestBySlot(iw);
    const Instant dataStart = in.days.empty() ? Instant{} : in.days.front().base;
    const PlaceCoverage alwaysCheckable;
    // Each slot's segments as recorded, made once and cut to each session.
    const std::vector<Seg> driverSegs = absSegments(in.days, nullptr, Slot::Driver);
    const std::vector<Seg> codriverSegs = absSegments(in.days, nullptr, Slot::Codriver);

    std::vector<UnitPeriod> out;
    std::vector<std::string> starts;  // each entry's start as the summary shows it, which orders them
    for (const Card& card : cardsOf(iw)) {
        std::vector<Place> cardPlaces;
        for (const Place& p : in.places)
            if (p.time && p.cardNumber == card.number) cardPlaces.push_back(p);
        std::vector<Entry> entries;
        entries.reserve(cardPlaces.size());
        for (const Place& p : cardPlaces) entries.push_back(Entry{*p.time, &p});
        for (const Chain& c : chainsOf(card.records)) {
            const CardInsertion& firstIW = *c.items.front();
            const bool inserted = stillInserted(c, latest);
            const int64_t sessions = int64_t(c.items.size());
            std::vector<WorkPeriod> periods =
                sessionWorkPeriods(firstIW.codriver ? codriverSegs : driverSegs, dataStart, cardPlaces,
                                   CardSession{c.ins, sessionEnd(c, inserted, iw)}, alwaysCheckable);
            if (periods.empty()) {
                out.push_back(UnitPeriod{firstIW.index, sessions, sessionOf(c, entries, inserted, dataStart)});
                starts.push_back(firstIW.insertedText);
                continue;
            }
            for (WorkPeriod& p : periods) {
                starts.push_back(iso(p.start));
                out.push_back(UnitPeriod{firstIW.index, sessions, std::move(p)});
            }
        }
    }
    newestFirst(out, starts);
    return out;
}

}  // namespace kv
