#include "vu_sessions.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/instant.h"
#include "engine/analysis/timeline.h"
#include "engine/analysis/work_periods.h"
#include "engine/core/ordering.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

constexpr int64_t kRejoinMinutes = 7 * 60;      // a shorter withdrawal keeps the session open
constexpr int64_t kUnwithdrawnHours = 24;       // end of a session whose withdrawal is missing
constexpr int64_t kEntryToleranceMinutes = 30;  // entries just around the session still belong to it

const char kCodriverSlot[] = "Помощник";

// One session of one card: its insertion records joined while the card was
// back within 7 hours of a recorded withdrawal.
struct Chain {
    Instant ins;
    std::optional<Instant> wd;
    std::vector<const Record*> items;
};

struct Card {
    std::string number;
    std::vector<const Record*> records;
};

// One place entry of the card, with its instant.
struct Entry {
    Instant t;
    const Record* place;
};

const std::string& cardNumber(const Record& r) { return str(get(r, "card", "number")); }

// The insertion records by card, cards in the order first met.
std::vector<Card> cardsOf(const std::vector<const Record*>& iw) {
    std::vector<Card> cards;
    std::unordered_map<std::string, size_t> index;
    for (const Record* r : iw) {
        const std::string& number = cardNumber(*r);
        if (number.empty() || !parseTS(r->at("inserted"))) continue;
        auto [it, fresh] = index.emplace(number, cards.size());
        if (fresh) cards.push_back(Card{number, {}});
        cards[it->second].records.push_back(r);
    }
    return cards;
}

// The latest insertion into each slot, whatever the card.
std::map<std::string, Instant, std::less<>> latestBySlot(const std::vector<const Record*>& iw) {
    std::map<std::string, Instant, std::less<>> latest;
    for (const Record* r : iw) {
        auto ins = parseTS(r->at("inserted"));
        if (!ins) continue;
        auto [it, fresh] = latest.emplace(str(r->at("slot")), *ins);
        if (!fresh && *ins > it->second) it->second = *ins;
    }
    return latest;
}

std::vector<Chain> chainsOf(std::vector<const Record*> records) {
    std::stable_sort(records.begin(), records.end(), [](const Record* a, const Record* b) {
        return str(a->at("inserted")) < str(b->at("inserted"));
    });
    std::vector<Chain> chains;
    for (const Record* r : records) {
        Instant ins = *parseTS(r->at("inserted"));
        std::optional<Instant> wd = parseTS(r->at("withdrawn"));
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

bool stillInserted(const Chain& c, const std::map<std::string, Instant, std::less<>>& latest) {
    if (c.wd) return false;
    const Record& last = *c.items.back();
    Instant ins = *parseTS(last.at("inserted"));
    auto it = latest.find(str(last.at("slot")));
    return it == latest.end() || !(ins < it->second);
}

// The first insertion after t of the same card or into the same slot.
std::optional<Instant> nextInsertion(const std::vector<const Record*>& iw, const Record& of, Instant t) {
    const std::string& number = cardNumber(of);
    const std::string& slot = str(of.at("slot"));
    std::optional<Instant> next;
    for (const Record* r : iw) {
        auto ins = parseTS(r->at("inserted"));
        if (!ins || !(*ins > t) || (next && !(*ins < *next))) continue;
        if (cardNumber(*r) == number || str(r->at("slot")) == slot) next = ins;
    }
    return next;
}

// A session without a withdrawal that is not the card still inserted ends
// 24 hours after its last insertion, or earlier where the card, or another
// card in its slot, is inserted next.
std::optional<Instant> sessionEnd(const Chain& c, bool inserted, const std::vector<const Record*>& iw) {
    if (c.wd) return c.wd;
    if (inserted) return std::nullopt;
    const Record& last = *c.items.back();
    const Instant ins = *parseTS(last.at("inserted"));
    Instant end = ins + std::chrono::hours(kUnwithdrawnHours);
    if (auto next = nextInsertion(iw, last, ins); next && *next < end) end = *next;
    return end;
}

void tag(Record& r, const Record& firstIW, int64_t sessions) {
    r.set("card", firstIW.at("card"));
    r.set("name", firstIW.at("name"));
    r.set("sessions", sessions);
    r.set("slot", firstIW.at("slot"));
}

// dataStart: the start of the first downloaded day; a card inserted before it
// may have had its begin entry made outside the file.
Record sessionRecord(const Chain& c, const std::vector<Entry>& entries, bool inserted, Instant dataStart) {
    const Duration tolerance = minute(kEntryToleranceMinutes);
    const Record* begin = nullptr;
    const Record* endEntry = nullptr;
    for (const Entry& e : entries) {
        if (c.wd && e.t > *c.wd + tolerance) continue;
        if (truthy(e.place->at("is_begin"))) {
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
    Record r;
    r.reserve(12);
    r.set("begin", begin ? Value(*begin) : Value());
    r.set("begin_state", toText(beginState));
    r.set("end", c.wd ? Value(iso(*c.wd)) : Value());
    r.set("end_entry", endEntry ? Value(*endEntry) : Value());
    r.set("end_state", toText(endState));
    r.set("minutes", c.wd ? Value(mins(c.ins, *c.wd)) : Value());
    r.set("missing", beginState == State::Missing || endState == State::Missing);
    r.set("start", c.items.front()->at("inserted"));
    tag(r, *c.items.front(), int64_t(c.items.size()));
    return r;
}

}  // namespace

List vuSessions(const Record& summary) {
    const std::vector<const Record*> iw = listM(summary.at("card_iw"));
    const std::vector<const Record*> places = listM(summary.at("places"));
    const DayList days = daysOf(summary);
    const auto latest = latestBySlot(iw);
    const Instant dataStart = days.empty() ? Instant{} : dayBase(*days.front());

    List out;
    for (const Card& card : cardsOf(iw)) {
        List cardPlaces;
        std::vector<Entry> entries;
        for (const Record* p : places) {
            if (cardNumber(*p) != card.number) continue;
            auto t = parseTS(p->at("time"));
            if (!t) continue;
            cardPlaces.push_back(*p);
            entries.push_back(Entry{*t, p});
        }
        for (const Chain& c : chainsOf(card.records)) {
            const Record& firstIW = *c.items.front();
            const Slot slot = str(firstIW.at("slot")) == kCodriverSlot ? Slot::Codriver : Slot::Driver;
            const bool inserted = stillInserted(c, latest);
            List periods =
                workPeriods(days, cardPlaces, CardSession{c.ins, sessionEnd(c, inserted, iw)}, Value(), slot);
            if (periods.empty()) {
                out.emplace_back(sessionRecord(c, entries, inserted, dataStart));
                continue;
            }
            for (auto& p : periods) {
                Record* r = p.record();
                if (!r) continue;
                tag(*r, firstIW, int64_t(c.items.size()));
                r->set("missing", periodStateOf(str(r->at("begin_state"))) == PeriodState::Missing ||
                                      periodStateOf(str(r->at("end_state"))) == PeriodState::Missing);
                out.push_back(std::move(p));
            }
        }
    }
    sortByStr(out, byTime("start"), true);
    return out;
}

}  // namespace kv
