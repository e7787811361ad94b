/*
 * Turns the results of the rest and time analysis into nested records and lists of named values.
 * storeReports drives it: it builds the rest report's record, then the time report's, which may
 * copy violation records out of the first, and puts both into the summary. Rows go through listOf
 * to a small builder per row type, and shared helpers add the driver and classification keys. Rest
 * and break rows refer to violations by index, so the vector of violations has to stay intact
 * until those rows are converted. Texts are moved out of the results, so a result can be converted
 * once.
 */
#include "report_records.h"

#include <string>
#include <utility>

#include "common/instant.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/rule_text.h"
#include "engine/core/text.h"

namespace kv {

namespace {

// Tests presence, not value: 0 minutes stays the number 0, while an absent figure becomes null and
// its key is still written.
Value orNull(Minutes m) { return m ? Value(*m) : Value(); }

// The six keys of a classification that rows show next to their own.
void setClassKeys(Record& r, const Classification& c) {
    // When c.eu is absent, a rule with eu entries still gets its unrankedLabel. Without such
    // entries, or without a rule, eu_label is null whatever c.eu holds.
    const bool graded = c.rule && !c.rule->eu.empty();
    // A fine of 0 stands for no fine: fine_bgn, fine_eur and fine_ref become null rather than 0.
    const int64_t fine = c.fineBgn;
    r.set("eu", c.eu ? Value(c.eu->level) : Value());
    r.set("eu_label", graded ? Value(c.eu ? c.eu->label : c.rule->unrankedLabel) : Value());
    r.set("eu_ref", c.eu ? Value(c.eu->reference) : Value());
    r.set("fine_bgn", fine ? Value(fine) : Value());
    r.set("fine_eur", fine ? Value(toEuro(fine)) : Value());
    r.set("fine_ref", fine && c.rule && !c.rule->ref.empty() ? Value(c.rule->fineRef) : Value());
}

// Without a driver neither key is added, so the row lacks them instead of holding null.
void setDriver(Record& r, const std::optional<DriverTag>& d) {
    if (!d) return;
    r.set("driver", d->name);
    r.set("driver_card", d->card);
}

std::string_view compStateText(CompState s) {
    switch (s) {
        case CompState::Ok: return "ok";
        case CompState::Missing: return "missing";
        case CompState::Pending: return "pending";
    }
    return "";
}

Record compRecord(const Compensation& c) {
    Record r;
    r.reserve(2);
    // The state decides the key for the same field: for Ok the instant is when the compensating
    // rest began, otherwise it is the deadline.
    r.set(c.state == CompState::Ok ? "time" : "deadline", iso(c.at));
    r.set("state", compStateText(c.state));
    return r;
}

// The violation a row points to; none for an index outside the report's.
const Violation* violationAt(const std::vector<Violation>& violations, std::optional<size_t> i) {
    return i && *i < violations.size() ? &violations[*i] : nullptr;
}

// The keys setDriver and setClassKeys add.
constexpr size_t kDriverKeys = 2, kClassKeys = 6;

Record restRowRecord(RestRow& row, const std::vector<Violation>& violations) {
    // A row can hold an index although its status is not Bad, as when an ongoing rest is set to
    // Info after its violation was emitted. Such a row shows neither the classification nor the
    // rule.
    const Violation* v = row.status == Status::Bad ? violationAt(violations, row.violation) : nullptr;
    Record r;
    // Eleven keys are set unconditionally. A Bad row with a driver and a violation, but neither
    // weekly nor compensated, gets 11 + 2 + 6 + 1 = 20, the last one being rule.
    r.reserve(11 + (row.comp ? 1 : 0) + (row.driver ? kDriverKeys : 0) + (v ? kClassKeys + 1 : 0) +
              (row.weekly ? 1 : 0) + (row.sinceWeekly ? 1 : 0));
    if (row.comp) r.set("comp", compRecord(*row.comp));
    r.set("crew", row.crew);
    r.set("diff", orNull(row.diff));
    setDriver(r, row.driver);
    r.set("end", iso(row.end));
    if (v) setClassKeys(r, v->cls);
    r.set("kind", toText(row.kind, row.reducedCount));
    // Written only when true. since_weekly is likewise left out when unknown, unlike since_prev,
    // which becomes null.
    if (row.weekly) r.set("kind_weekly", true);
    r.set("minutes", row.minutes);
    r.set("nodata", row.nodata);
    r.set("norm", orNull(row.norm));
    // Moving the note out is why the row comes in as a non-const reference.
    r.set("note", std::move(row.note));
    if (v) r.set("rule", toText(v->rule));
    r.set("since_prev", orNull(row.sincePrev));
    if (row.sinceWeekly) r.set("since_weekly", *row.sinceWeekly);
    r.set("start", iso(row.start));
    r.set("status", toText(row.status));
    return r;
}

Record breakRecord(const BreakRow& b, const std::vector<Violation>& violations) {
    // An index past the end gives no violation, and the row is then written without the
    // classification keys.
    const Violation* v = violationAt(violations, b.violation);
    Record r;
    r.reserve(6 + (b.driver ? kDriverKeys : 0) + (v ? kClassKeys : 0));
    r.set("drive", b.drive);
    setDriver(r, b.driver);
    r.set("end", iso(b.end));
    if (v) setClassKeys(r, v->cls);
    r.set("exceeded_at", iso(b.exceededAt));
    r.set("over", b.over);
    r.set("start", iso(b.start));
    r.set("status", toText(Status::Bad));
    return r;
}

Record restCountersRecord(const RestCounters& c) {
    Record s;
    s.reserve(7);
    s.set("bad", c.bad);
    s.set("breaks_bad", c.breaksBad);
    // A missing crew or ferry key means that it was not counted, which differs from a count of 0.
    if (c.crew) s.set("crew", *c.crew);
    s.set("daily", c.daily);
    if (c.ferry) s.set("ferry", *c.ferry);
    s.set("warn", c.warn);
    s.set("weekly", c.weekly);
    return s;
}

Record periodRecord(WorkingDay& d) {
    Record r;
    r.reserve(12 + (d.driver ? kDriverKeys : 0));
    r.set("avail", d.avail);
    r.set("drive", d.drive);
    setDriver(r, d.driver);
    r.set("duty", mins(d.start, d.end));
    r.set("end", iso(d.end));
    r.set("night", d.night);
    r.set("note", std::move(d.note));
    r.set("ongoing", d.ongoing);
    r.set("partial", d.partial);
    r.set("start", iso(d.start));
    r.set("status", toText(d.status));
    r.set("work", d.work);
    r.set("working", d.working);
    return r;
}

// The items' records; the items are used up.
template <class T, class Fn>
List listOf(std::vector<T>& items, Fn record) {
    List out;
    out.reserve(items.size());
    // The item is passed as a modifiable lvalue so that the callback can move texts out of it. The
    // output keeps the input's order, which lookups by index into a finished list rely on.
    for (T& item : items) out.emplace_back(record(item));
    return out;
}

// The counters' keys between the time summary's own, all in byte order.
void setCounterKeys(Record& s, const ViolationCounters& c) {
    Record byCategory;
    byCategory.reserve(c.byCategory.size());
    for (const auto& [name, n] : c.byCategory) byCategory.set(name, n);
    Record byEu;
    byEu.reserve(3);
    // The three levels are written even at zero, whereas by_category holds just the entries of the
    // counters' map.
    byEu.set("MSI", c.msi);
    byEu.set("SI", c.si);
    byEu.set("VSI", c.vsi);
    s.set("bad", c.bad);
    s.set("by_category", std::move(byCategory));
    s.set("by_eu", std::move(byEu));
}

}  // namespace

Record classificationRecord(const Classification& c) {
    Record r;
    r.reserve(8);
    setClassKeys(r, c);
    r.set("rule", std::string(c.key));
    r.set("rule_name", c.rule ? c.rule->name : std::string(c.key));
    return r;
}

Record violationRecord(Violation v) {
    // Keys in byte order, so that each one is appended.
    Record r;
    // Twelve keys of its own and the six of the classification make 18.
    r.reserve(18 + (v.driver ? kDriverKeys : 0));
    r.set("actual", orNull(v.actual));
    r.set("category", ruleCategory(v.rule));
    setDriver(r, v.driver);
    r.set("end", v.end.value());
    setClassKeys(r, v.cls);
    // The text is the message's own: its time and driver are not parameters.
    std::string text = messageText(v.message, OwnNumbers{v.actual, v.norm, v.over}, Lang::Bg);
    List pieces;
    pieces.reserve(v.message.pieces.size());
    // These moves must follow the building of the text, because messageText looks up the piece
    // names and reads the parameters that are moved out below.
    for (std::string& piece : v.message.pieces) pieces.emplace_back(std::move(piece));
    r.set("message", std::move(pieces));
    r.set("norm", orNull(v.norm));
    r.set("over", orNull(v.over));
    r.set("params", std::move(v.message.params));
    r.set("rule", toText(v.rule));
    r.set("rule_name", v.cls.rule ? v.cls.rule->name : std::string(toText(v.rule)));
    r.set("severity", toText(v.severity));
    r.set("text", std::move(text));
    r.set("time", v.time.value());
    return r;
}

List violationList(std::vector<Violation> violations) {
    return listOf(violations, [](Violation& v) { return violationRecord(std::move(v)); });
}

Record countersRecord(const ViolationCounters& c) {
    Record out;
    out.reserve(6);
    setCounterKeys(out, c);
    out.set("fine_bgn", c.fineBgn);
    // Both fines are written even when 0, unlike in a classification, where 0 becomes null.
    out.set("fine_eur", toEuro(c.fineBgn));
    out.set("warn", c.warn);
    return out;
}

Record restReportRecord(RestReportResult report) {
    // Rows look up their violations through this reference, so the vector is moved from last,
    // after breaks and rests are converted.
    const auto& vs = report.violations;
    Record r;
    r.reserve(4);
    r.set("breaks", listOf(report.breaks, [&](const BreakRow& b) { return breakRecord(b, vs); }));
    r.set("rests", listOf(report.rests, [&](RestRow& row) { return restRowRecord(row, vs); }));
    r.set("summary", report.summary ? restCountersRecord(*report.summary) : Record{});
    if (report.listsViolations) r.set("violations", violationList(std::move(report.violations)));
    return r;
}

Record timeSummaryRecord(const TimeSummary& summary) {
    // Keys in byte order: avg_week_working, bad, by_category, by_eu,
    // extended_days, fine_bgn, fine_eur, full_weeks, per_driver, warn.
    const std::optional<ViolationCounters>& t = summary.totals;
    const std::optional<TimeCounters>& c = summary.counters;
    // A per-driver summary shows avg_week_working and full_weeks as null and leaves extended_days
    // out. Otherwise the three are numbers when counters exist and missing when they do not.
    const bool counted = !summary.perDriver && c;
    Record s;
    s.reserve(10);
    if (summary.perDriver)
        s.set("avg_week_working", Value());
    else if (c)
        s.set("avg_week_working", c->avgWeekWorking);
    if (t) setCounterKeys(s, *t);
    if (counted) s.set("extended_days", c->extendedDays);
    if (t) {
        s.set("fine_bgn", t->fineBgn);
        s.set("fine_eur", toEuro(t->fineBgn));
    }
    if (summary.perDriver)
        s.set("full_weeks", Value());
    else if (c)
        s.set("full_weeks", c->fullWeeks);
    if (summary.perDriver) s.set("per_driver", true);
    if (t) s.set("warn", t->warn);
    return s;
}

Record weekRecord(WeekRow& w) {
    List aetr;
    aetr.reserve(w.aetr.size());
    for (std::string& c : w.aetr) aetr.emplace_back(std::move(c));
    Record r;
    r.reserve(11 + (w.driver ? kDriverKeys : 0));
    r.set("aetr", std::move(aetr));
    r.set("avail", w.avail);
    r.set("drive", w.drive);
    setDriver(r, w.driver);
    r.set("note", std::move(w.note));
    r.set("partial", w.partial);
    r.set("status", toText(w.status));
    r.set("two_weeks", orNull(w.twoWeeks));
    r.set("week", dateISO(w.monday));
    // Six times 24 hours after Monday is the Sunday of the same week: Monday the 3rd gives the
    // 9th.
    r.set("week_end", dateISO(w.monday + std::chrono::hours(24 * 6)));
    r.set("work", w.work);
    r.set("working", w.working);
    return r;
}

Record timeReportRecord(TimeReportResult report, const List* restViolations) {
    Record r;
    r.reserve(4);
    r.set("periods", listOf(report.periods, periodRecord));
    r.set("summary", timeSummaryRecord(report.summary));
    r.set("violations", listOf(report.violations, [&](Violation& v) {
              // fromRest is a position in the rest report's violations, and their records keep
              // that order, so the finished record can be copied. Without the list, or with an
              // index outside it, the violation is converted here.
              if (restViolations && v.fromRest && *v.fromRest < restViolations->size())
                  return (*restViolations)[*v.fromRest];
              // The explicit Value gives both returns the same type, which the lambda's deduced
              // return type requires.
              return Value(violationRecord(std::move(v)));
          }));
    r.set("weeks", listOf(report.weeks, weekRecord));
    return r;
}

List driverRecords(std::vector<DriverResult> drivers) {
    return listOf(drivers, [](const DriverResult& d) {
        Record r;
        r.reserve(4);
        r.set("days", d.days);
        r.set("driver", d.tag.name);
        r.set("driver_card", d.tag.card);
        r.set("summary", timeSummaryRecord(d.summary));
        return r;
    });
}

void storeReports(Record& summary, std::optional<RestReportResult> rest, std::optional<TimeReportResult> time) {
    // The rest violations are written once; the time report copies their
    // records. Both are made before either goes into the summary, so nothing
    // points into the summary while it changes.
    Record restRecord = rest ? restReportRecord(std::move(*rest)) : Record{};
    Record timeRecord = time ? timeReportRecord(std::move(*time), restRecord.at("violations").list()) : Record{};
    summary.set("rest_report", std::move(restRecord));
    summary.set("time_report", std::move(timeRecord));
}

}  // namespace kv
