// Whether a download is incomplete, and what it lacks: the summary's
// `incomplete` record, set only when something is missing.
//
//   {"cut": the file ends inside an element (it was cut short),
//    "missing": sections with no data at all in the file,
//    "partly": sections of which only a part is there (one of a card's two
//              applications, some of a unit's days),
//    "days": a unit's days whose activities were left out}
//
// Sections, in the summary's order: identity, activities, vehicles, places,
// events, faults, controls, specific_conditions, gnss, borders, loads,
// overview, technical, speed, signatures (what the signatures are checked
// with), other. "activities" under missing means that the analysis had no
// activity to check.
//
// The facts come from the decoder's output: the elements it says the end of
// the file cut short or that it left out as damaged (its block
// "download_incomplete"), and, for a card, the files every driver-card
// download holds for each application the file has.
#pragma once

#include <vector>

#include "common/value.h"

namespace kv {

// The `incomplete` record of a card or unit summary, or null.
Value cardIncompleteness(const Record& raw);
Value unitIncompleteness(const Record& raw, const Record& summary);

// Of merged downloads: a section missing from every file is missing, one
// missing from some of them only partly there; the names of the incomplete
// files under "files". Null when every file is complete.
Value mergedIncompleteness(const std::vector<const Record*>& files);

}  // namespace kv
