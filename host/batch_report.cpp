/*
 * Turns one analysed record into a FileReport: whom or what it belongs to, the period it covers,
 * its violations and their counts. Days and violations go through the same period filter, and each
 * violation kept becomes a row that is counted at once, so the counts and fines describe exactly
 * the listed rows. Warnings and the notes on missing data are taken from the whole record,
 * whatever the period.
 */
#include "batch_report.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/legal.h"
#include "engine/analysis/rule_text.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "incomplete_text.h"

namespace kvhost {

namespace {

bool inPeriod(const std::string& date, const std::string& from, const std::string& to) {
    // An entry without a date counts only when no bound was given. Dates compare as text, which
    // needs YYYY-MM-DD on both sides; both ends are inclusive.
    if (date.empty()) return from.empty() && to.empty();
    return (from.empty() || date >= from) && (to.empty() || date <= to);
}

std::string seriousnessOf(const kv::Value& v) {
    const std::string& eu = kv::str(kv::get(v, "eu"));
    if (!eu.empty()) return eu;
    // A label without a class counts as minor; with neither, the empty result is later counted as
    // unclassified.
    return kv::get(v, "eu_label").isNull() ? "" : "minor";
}

std::string holderOf(const kv::Record& s) {
    if (kv::str(s.at("kind")) == "card") {
        const kv::Value& id = s.at("identity");
        const std::string& name = kv::str(kv::get(id, "name"));
        const std::string& number = kv::str(kv::get(id, "card_number"));
        return name.empty() ? number : number.empty() ? name : name + " · " + number;
    }
    const kv::Value& o = s.at("overview");
    const std::string& reg = kv::str(kv::get(o, "registration"));
    const std::string& vin = kv::str(kv::get(o, "vin"));
    return reg.empty() ? vin : vin.empty() ? reg : reg + " · VIN " + vin;
}

void count(FileReport& r, const ViolationRow& row) {
    // Whatever is not bad is a warning and has no part in the fine or the seriousness counts, so
    // the five counts add up to bad.
    if (row.severity != "bad") {
        ++r.warn;
        return;
    }
    ++r.bad;
    r.fineBgn += row.fineBgn;
    SeriousnessCounts& c = r.counts;
    if (row.seriousness == "MSI") ++c.msi;
    else if (row.seriousness == "VSI") ++c.vsi;
    else if (row.seriousness == "SI") ++c.si;
    else if (row.seriousness == "minor") ++c.minor;
    else ++c.unclassified;
}

ViolationRow rowOf(const kv::Value& v, const std::string& holderName) {
    ViolationRow row;
    row.driver = kv::str(kv::get(v, "driver"));
    // For a vehicle unit holderName is empty, so a violation that names no driver stays without
    // one.
    if (row.driver.empty()) row.driver = holderName;
    row.driverCard = kv::str(kv::get(v, "driver_card"));
    row.time = kv::str(kv::get(v, "time"));
    row.end = kv::str(kv::get(v, "end"));
    row.rule = kv::str(kv::get(v, "rule"));
    row.category = kv::str(kv::get(v, "category"));
    row.text = kv::str(kv::get(v, "text"));
    if (const kv::Record* r = v.record()) row.textEn = kv::ruleText(*r, kv::Lang::En);
    row.severity = kv::str(kv::get(v, "severity"));
    row.seriousness = seriousnessOf(v);
    row.euRef = kv::str(kv::get(v, "eu_ref"));
    row.norm = kv::get(v, "norm");
    row.actual = kv::get(v, "actual");
    row.over = kv::get(v, "over");
    // Only a bad violation takes a fine, and the fine's reference is kept only with an amount
    // other than 0.
    if (row.severity == "bad") {
        row.fineBgn = kv::toInt(kv::get(v, "fine_bgn")).value_or(0);
        row.fineEur = euroOf(row.fineBgn);
        if (row.fineBgn) row.fineRef = kv::str(kv::get(v, "fine_ref"));
    }
    return row;
}

}  // namespace

double euroOf(int64_t leva) { return kv::toEuro(leva); }

kv::Record countsRecord(const FileReport& r) {
    return kv::Record{{"bad", r.bad},
                      {"warn", r.warn},
                      {"MSI", r.counts.msi},
                      {"VSI", r.counts.vsi},
                      {"SI", r.counts.si},
                      {"minor", r.counts.minor},
                      {"unclassified", r.counts.unclassified},
                      {"fine_bgn", r.fineBgn},
                      {"fine_eur", r.fineEur}};
}

FileReport reportOf(const kv::Record& s, const std::string& file, const std::string& from, const std::string& to) {
    FileReport r;
    r.file = file;
    r.kind = kv::str(s.at("kind"));
    r.holder = holderOf(s);
    for (const kv::Value& d : kv::orList(s.at("days"))) {
        const std::string& date = kv::str(kv::get(d, "date"));
        if (!inPeriod(date, from, to)) continue;
        // The period reported is that of the days present, not the one asked for: with days from
        // 2024-03-05 to 2024-03-20 and a start of 2024-03-01, it begins on 2024-03-05.
        if (r.from.empty() || date < r.from) r.from = date;
        if (date > r.to) r.to = date;
    }
    const std::string holderName = r.kind == "card" ? kv::str(kv::get(s.at("identity"), "name")) : "";
    for (const kv::Value& v : kv::orList(kv::get(s.at("time_report"), "violations"))) {
        if (!v.isRecord()) continue;
        const std::string& time = kv::str(kv::get(v, "time"));
        // Only the day is compared: a full time on the last day, being a longer string, would sort
        // after the end date and drop out.
        if (!inPeriod(time.substr(0, 10), from, to)) continue;
        r.rows.push_back(rowOf(v, holderName));
        count(r, r.rows.back());
    }
    // Stable, so violations with the same time keep the order of the source list.
    std::stable_sort(r.rows.begin(), r.rows.end(),
                     [](const ViolationRow& a, const ViolationRow& b) { return a.time < b.time; });
    r.fineEur = euroOf(r.fineBgn);
    for (const kv::Value& w : kv::orList(s.at("warnings"))) r.warnings.push_back(kv::str(w));
    r.incomplete = incompleteText(s);
    r.notChecked = activitiesMissing(s);
    return r;
}

}  // namespace kvhost
