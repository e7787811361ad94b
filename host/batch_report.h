// What the command-line analysis reports of one download (or one merged
// history): who and what period it is, its infringements one by one, and
// their count by seriousness and their fines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/value.h"

namespace kvhost {

struct ViolationRow {
    std::string driver, driverCard, time, end, rule, category, text, severity;
    std::string textEn;       // the same message in English, from the catalogue's templates
    std::string seriousness;  // "MSI", "VSI", "SI", "minor", or "" when not classified
    std::string euRef, fineRef;
    kv::Value norm, actual, over;
    int64_t fineBgn = 0;      // 0 when the case carries no fine (or is only for attention)
    double fineEur = 0;
};

struct SeriousnessCounts {
    int64_t msi = 0, vsi = 0, si = 0, minor = 0, unclassified = 0;
};

struct FileReport {
    std::string file;                // the path, or the group's label for a merged history
    std::vector<std::string> parts;  // the merged files, when merged
    std::string error;               // why the file could not be analysed; nothing else is set then
    std::string kind;                // "card" or "vu"
    std::string holder;              // the driver and card, or the vehicle
    std::string from, to;            // the days analysed (within the chosen period)
    std::vector<ViolationRow> rows;  // both severities, in time order
    SeriousnessCounts counts;        // of the cases of severity "bad"
    int64_t bad = 0, warn = 0, fineBgn = 0;
    double fineEur = 0;
    std::vector<std::string> warnings;  // sections of the summary that could not be built
    std::string incomplete;             // what an incomplete download lacks (incomplete_text.h); "" when complete
    bool notChecked = false;            // its activities are missing: nothing was checked
};

// The report of one summary over the period [from, to] (dates, inclusive;
// empty for open ends).
FileReport reportOf(const kv::Record& summary, const std::string& file, const std::string& from,
                    const std::string& to);

// The counts and fines of a report: {bad, warn, MSI, VSI, SI, minor,
// unclassified, fine_bgn, fine_eur}.
kv::Record countsRecord(const FileReport& r);

// Leva in euro, rounded to cents (halves away from zero).
double euroOf(int64_t leva);

}  // namespace kvhost
