// The pieces of the merge of several downloads of one card or one vehicle
// unit: who a summary belongs to, what it covers, and how its days, lists and
// place coverage are joined with those of the other downloads.
#pragma once

#include <string>
#include <vector>

#include "common/value.h"

namespace kv {

// Whose download a summary is: kind "card" or "vu", the identity that must
// agree across the files (the first 13 characters of a card number, or the
// VIN, else the registration, of a unit) and a display label.
struct MergeEntity {
    std::string kind;
    std::string key;
    std::string label;
};
MergeEntity mergeEntity(const Record& summary);

// The moment a download was made: the end of a card's last day, or the
// unit's clock at download; "" when unknown.
std::string downloadMoment(const Record& summary);

// The date texts of the first and the last day record, in list order; both
// empty without day records.
struct DataRange {
    std::string lo, hi;
};
DataRange dataRange(const Record& summary);

// The download before this one, as the file records it (null when missing).
Value prevDownload(const Record& summary);

// A copy sharing nothing with v, written as JSON text and read back (so every
// number comes back as a double, as from any JSON reader).
Value deepCopy(const Value& v);

// "" for a value that is not truthy, else its pyStr text.
std::string pyStr0(const Value& v);

// The distinct elements of the lists (by canonical JSON, first place wins),
// ordered by their first time key in the direction the reference list runs.
List unionList(const std::vector<const Value*>& lists, const Value& reference);

// One day record per date over the files (oldest download first): a later
// record of a date replaces an earlier one, except that the first day of a
// download never replaces a day an earlier download already holds. Ascending
// by date.
List mergeDays(const std::vector<const Record*>& files);

// Stretches of days that no download covers: {from, to} date texts.
List coverageGaps(const std::vector<const Record*>& files);

// The union of what each card download can check of its place records:
// {count (null), capacity, full, oldest, checkable_from, checkable, holes}.
Record mergedPlaceCoverage(const std::vector<const Record*>& files);

}  // namespace kv
