/*
 * Judges reduced weekly rests after the report rows exist, in two passes that share one
 * time-ordered list. The first pass takes neighbouring pairs and sends the second rest of a pair
 * to the AETR or the EU judgement; the other looks for a later rest that makes up the missing
 * time. Both reach a row through the index stored in the weekly rest, so rows must not be
 * reordered or removed before they run. Findings go into the row's note and status and onto the
 * end of the shared violations list.
 */
#include "weekly_rest.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "common/instant.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/legal_limits.h"
#include "engine/core/text.h"

namespace kv::rest {

namespace {

constexpr auto kDay = std::chrono::hours(24);
constexpr const char* kHomeCountry = "BG";

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Merges the codes of the weeks of both moments. The set drops duplicates and sorts, so the same
// countries give the same text. An empty result sends the pair to the EU judgement.
std::vector<std::string> aetrCountries(const Ctx* ctx, Instant a, Instant b) {
    std::set<std::string> codes;
    for (Instant t : {a, b})
        for (std::string& c : aetrWeek(ctx, t)) codes.insert(std::move(c));
    return {codes.begin(), codes.end()};
}

// A four-week window without four weekly rests of which two regular.
struct WindowFail {
    Instant w0;
    int n;
    int reg;
};

// When checked is 0 no window fitted inside the data, so an empty firstFail then proves nothing.
struct WindowCheck {
    int checked = 0;
    std::optional<WindowFail> firstFail;
};

// Every four-week window that holds both X's week and Y's week and lies
// inside the data.
WindowCheck fourWeekWindows(const WeeklyInput& in, const WeeklyRest& x, const WeeklyRest& y) {
    WindowCheck out;
    const Instant lastMonday = mondayOf(x.b.start);
    // The earliest window has Y's week as its last, the latest has X's week as its first. With X
    // in the week of 4 March 2024 and Y in that of 11 March, windows open on 19 February, 26
    // February and 4 March. When the two weeks lie four or more weeks apart, the loop does not
    // run.
    for (Instant m = mondayOf(y.b.start) - kDay * 21; !(m > lastMonday); m = m + kDay * 7) {
        const Instant end = m + kDay * 28;
        // A window that sticks out of the data could lack rests that were really taken, so it is
        // not counted.
        if (m < in.dataStart || end > in.dataEnd) continue;
        ++out.checked;
        int n = 0, reg = 0;
        for (const WeeklyRest& w : in.weekly) {
            // A rest belongs to the window in which it starts; one that starts exactly at the end
            // falls outside.
            if (w.b.start < m || !(w.b.start < end)) continue;
            ++n;
            if (!w.reduced) ++reg;
        }
        if ((n < 4 || reg < 2) && !out.firstFail) out.firstFail = WindowFail{m, n, reg};
    }
    return out;
}

// Under AETR no further condition is looked at: the pair itself is the violation, measured by how
// far Y falls short of a regular weekly rest.
void judgeAetr(const WeeklyRest& y, const std::vector<std::string>& codes, RestRows& rows,
               std::vector<Violation>& violations) {
    const std::string list = join(codes, ", ");
    RestRow& row = rows[y.row];
    row.status = Status::Bad;
    noteAdd(row, "Втора поредна намалена седмична почивка при пътуване по AETR (" + list + ") — не се допуска");
    ViolationContext context;
    context.aetr = true;
    // The size before the push is the index the new violation will get, so link has to come first.
    link(row, violations.size());
    violations.push_back(violation(RuleId::TwoReducedWeekly, y.b.start,
                                   RuleMessage("two_reduced_weekly.aetr").with("countries", list),
                                   limits::kWeeklyRestRegular, context, y.b.minutes,
                                   limits::kWeeklyRestRegular - y.b.minutes, Severity::Bad, y.b.end));
}

void judgeEu(const WeeklyInput& in, const WeeklyRest& x, const WeeklyRest& y, RestRows& rows,
             std::vector<Violation>& violations) {
    const int bg = int(countryAt(in.ctx, x.b.start) == kHomeCountry) + int(countryAt(in.ctx, y.b.start) == kHomeCountry);
    const WindowCheck win = fourWeekWindows(in, x, y);
    RestRow& row = rows[y.row];
    const int64_t v = y.b.minutes, deficit = limits::kWeeklyRestRegular - v;
    auto emit = [&](Severity severity, const RuleMessage& message) {
        link(row, violations.size());
        violations.push_back(violation(RuleId::TwoReducedWeekly, y.b.start, message, limits::kWeeklyRestRegular, {}, v,
                                       deficit, severity, y.b.end));
    };

    // Has to precede the next branch: with partial context a failed condition becomes a request to
    // check the driver card, a warning that leaves the row's status as it was.
    if ((bg > 0 || win.firstFail) && in.ctx && in.ctx->partial) {
        noteAdd(row, "Втора поредна намалена седмична почивка — проверете условията на чл. 8, пар. 6 по картата на водача");
        emit(Severity::Warn, RuleMessage("two_reduced_weekly.check_card"));
        return;
    }
    if (bg > 0 || win.firstFail) {
        RuleMessage why;
        if (bg > 0) why.then("reason.home").with("home", kHomeCountry);
        // With both causes the message parts run home, next, window; with a failed window alone
        // there is no joining part.
        if (const auto& f = win.firstFail) {
            if (bg > 0) why.then("reasons.next");
            why.then("reason.window")
                .with("window", dateISO(f->w0))
                .with("weekly_rests", f->n)
                .with("regular_rests", f->reg);
        }
        row.status = Status::Bad;
        noteAdd(row, "Втора поредна намалена седмична почивка — " + messageText(why, Lang::Bg));
        emit(Severity::Bad, RuleMessage("two_reduced_weekly.without_conditions").then(why));
        return;
    }
    // No failure was found, but without a checked window the text must say that the four-week
    // condition remains open.
    const bool unchecked = win.checked == 0;
    const std::string suffix = unchecked ? " (4-седмичното условие не може да се провери — недостатъчно данни)" : "";
    noteAdd(row, std::string("Втора поредна намалена седмична почивка — допустимо само при международен превоз на "
                             "товари, извън ") +
                     kHomeCountry +
                     ", с компенсация преди следващата нормална седмична почивка (чл. 8, пар. 6)" + suffix);
    RuleMessage message("two_reduced_weekly.allowed");
    if (unchecked) message.then("four_weeks_unchecked");
    emit(Severity::Warn, message);
}

// A rest that can take the missing time of a reduced weekly rest: not itself
// a reduced weekly rest, with at least d minutes above its own minimum.
bool canCompensate(const Block& c, int64_t d) {
    if (c.minutes >= limits::kWeeklyRestReduced && c.minutes < limits::kWeeklyRestRegular) return false;
    // A rest of 50 hours has 5 hours above the regular 45, so it covers a deficit of 300 minutes
    // but not 301. A rest shorter than a reduced weekly one is measured from the attached-rest
    // minimum instead.
    const int64_t surplus = c.minutes < limits::kWeeklyRestRegular ? c.minutes - limits::kCompensationAttachedRest
                                                                   : c.minutes - limits::kWeeklyRestRegular;
    return surplus >= d;
}

}  // namespace

std::string shortTime(const std::string& isoText) {
    std::string s = isoText.substr(0, 16);
    if (auto p = s.find('T'); p != std::string::npos) s[p] = ' ';
    return s;
}

void noteAdd(RestRow& row, std::string_view text) {
    if (!row.note.empty()) row.note += "; ";
    row.note += text;
}

void checkConsecutiveReduced(const WeeklyInput& in, RestRows& rows, std::vector<Violation>& violations) {
    for (size_t i = 1; i < in.weekly.size(); ++i) {
        const WeeklyRest& x = in.weekly[i - 1];
        const WeeklyRest& y = in.weekly[i];
        // The length of an ongoing Y is not final. Three reduced rests in a row give two findings,
        // on the second and the third.
        if (!x.reduced || !y.reduced || y.ongoing) continue;
        const auto codes = aetrCountries(in.ctx, x.b.start, y.b.start);
        if (!codes.empty()) judgeAetr(y, codes, rows, violations);
        else judgeEu(in, x, y, rows, violations);
    }
}

void checkCompensation(const WeeklyInput& in, RestRows& rows, std::vector<Violation>& violations) {
    // Parallel to in.rests. A rest that has compensated one reduced weekly rest is not taken for
    // another; earlier reduced rests choose first.
    std::vector<bool> used(in.rests.size(), false);
    for (const WeeklyRest& p : in.weekly) {
        if (!p.reduced || p.ongoing) continue;
        const int64_t d = limits::kWeeklyRestRegular - p.b.minutes;
        // Exclusive limit: a rest begun on Wednesday 6 March 2024 counts from Monday 4 March,
        // which gives 1 April 00:00.
        const Instant deadline = mondayOf(p.b.start) + kDay * 28;
        RestRow& row = rows[p.row];

        std::optional<size_t> found;
        for (size_t i = 0; i < in.rests.size() && !found; ++i) {
            const Block& c = in.rests[i];
            // Just the start must lie before the deadline; the compensating rest may end after it.
            if (!used[i] && c.start > p.b.end && c.start < deadline && canCompensate(c, d)) found = i;
        }
        if (found) {
            used[*found] = true;
            const std::string at = iso(in.rests[*found].start);
            row.comp = Compensation{CompState::Ok, in.rests[*found].start};
            noteAdd(row, "Компенсирана (" + hmf(d) + ") с почивката от " + shortTime(at) + " UTC");
        } else if (!(deadline > in.dataEnd)) {
            // The data reach the deadline, so a later download cannot add a rest in time.
            row.comp = Compensation{CompState::Missing, deadline};
            row.status = Status::Bad;
            noteAdd(row, "Не е компенсирана в срок");
            violations.push_back(violation(RuleId::WeeklyComp, deadline,
                                           RuleMessage("weekly_comp").with("date", iso(p.b.start).substr(0, 10)), d, {},
                                           0, d, Severity::Bad));
        } else {
            row.comp = Compensation{CompState::Pending, deadline};
            // One minute back turns the exclusive deadline into the last permitted date, 31 March
            // for a deadline of 1 April.
            noteAdd(row, "Компенсация " + hmf(d) + " — срок до " + iso(deadline - minute(1)).substr(0, 10));
        }
    }
}

}  // namespace kv::rest
