/*
 * Condenses a summary into one flat record. The report and the merge identity are computed first,
 * with the period left open so that the whole summary counts, and the remaining fields are read
 * straight from the summary. A single download and a merged history take the same path: the merge
 * section supplies the gaps and the file list, and without one the file's own values are used.
 */
#include "brief.h"

#include <algorithm>

#include "batch_report.h"
#include "common/instant.h"
#include "engine/merge/merge_parts.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kvhost {

namespace {

kv::Value textOrNull(const std::string& s) { return s.empty() ? kv::Value() : kv::Value(s); }

// Days since 1970-01-01, so that dates can be subtracted: "1970-01-02" gives 1. A date that does
// not parse gives 0.
int64_t dayNumber(const std::string& date) {
    auto t = kv::parseTS(date + "T00:00:00Z");
    return t ? kv::floorDiv(t->sec, 86400) : 0;
}

// Driving, work or availability above zero makes a day active. A missing total counts as 0, so a
// day with only rest is not active.
bool active(const kv::Value& day) {
    const kv::Value& t = kv::get(day, "totals");
    return kv::toInt(kv::get(t, "drive")).value_or(0) + kv::toInt(kv::get(t, "work")).value_or(0) +
               kv::toInt(kv::get(t, "avail")).value_or(0) >
           0;
}

// The days between downloads that none of them holds.
int64_t gapDays(const kv::Value& gaps) {
    int64_t n = 0;
    // Both ends of a gap are days that are held, hence the - 1: from the 10th to the 14th leaves 3
    // days. Adjacent or overlapping ends give 0, not a negative number that would reduce the other
    // gaps.
    for (const kv::Value& g : kv::orList(gaps))
        n += std::max<int64_t>(0, dayNumber(kv::str(kv::get(g, "to"))) - dayNumber(kv::str(kv::get(g, "from"))) - 1);
    return n;
}

// Days in [from, to] with activity, and those a download covers without any record of them.
void dayCounts(const kv::Record& s, const FileReport& r, const kv::Value& gaps, kv::Record& out) {
    int64_t records = 0, busy = 0;
    for (const kv::Value& d : kv::orList(s.at("days"))) {
        ++records;
        busy += active(d);
    }
    // Both ends count: the 1st to the 31st is 31 days. With 25 day records and 3 gap days, 3 days
    // are left without data.
    const int64_t span = r.from.empty() ? 0 : dayNumber(r.to) - dayNumber(r.from) + 1;
    out.set("days", span);
    out.set("active_days", busy);
    out.set("days_without_data", std::max<int64_t>(0, span - records - gapDays(gaps)));
}

void identity(const kv::Record& s, kv::Record& out) {
    if (kv::str(s.at("kind")) == "card") {
        const kv::Value& id = s.at("identity");
        out.set("name", kv::get(id, "name"));
        out.set("card_number", kv::get(id, "card_number"));
        return;
    }
    const kv::Value& o = s.at("overview");
    out.set("registration", kv::get(o, "registration"));
    out.set("vin", kv::get(o, "vin"));
}

// The last download and the one before the first: of the file itself, or
// of the newest and the oldest file of a merged history.
void downloads(const kv::Record& s, kv::Record& out) {
    const kv::List* files = kv::get(s.at("merge"), "files").list();
    if (!files || files->empty()) {
        out.set("download", textOrNull(kv::downloadMoment(s)));
        out.set("prev_download", kv::prevDownload(s));
        out.set("files", int64_t(1));
        return;
    }
    // Relies on the merged files being listed from oldest to newest.
    out.set("download", kv::get(files->back(), "download"));
    out.set("prev_download", kv::get(files->front(), "prev_download"));
    out.set("files", int64_t(files->size()));
}

}  // namespace

kv::Record briefOf(const kv::Record& s) {
    const FileReport r = reportOf(s, kv::str(s.at("file_name")), "", "");
    const kv::MergeEntity who = kv::mergeEntity(s);
    kv::Record out;
    out.set("kind", r.kind);
    out.set("key", who.key);
    out.set("label", who.label);
    out.set("holder", r.holder);
    out.set("file_name", s.at("file_name"));
    identity(s, out);
    out.set("from", textOrNull(r.from));
    out.set("to", textOrNull(r.to));
    const kv::Value& gaps = kv::get(s.at("merge"), "gaps");
    dayCounts(s, r, gaps, out);
    downloads(s, out);
    out.set("summary", countsRecord(r));
    out.set("gaps", gaps.isNull() ? kv::Value(kv::List{}) : gaps);
    out.set("not_checked", r.notChecked);
    out.set("incomplete", textOrNull(r.incomplete));
    out.set("warnings", int64_t(r.warnings.size()));
    return out;
}

}  // namespace kvhost
