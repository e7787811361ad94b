// The weekly-rest conditions that look across several weeks: two
// consecutive reduced weekly rests (Article 8(6) of Regulation (EC)
// 561/2006, and AETR) and the compensation of reduced weekly rests.
// Run by the rest report after its main pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis/context.h"
#include "engine/analysis/rest_report.h"
#include "engine/analysis/timeline.h"
#include "engine/core/vocab.h"

namespace kv::rest {

// The rows of the rest report as they are built, in time order.
using RestRows = std::vector<RestRow>;

// Makes v the row's violation, unless it has one already.
inline void link(RestRow& row, size_t v) {
    if (!row.violation) row.violation = v;
}

// A weekly rest (24 hours or more) that got a row in the main pass.
struct WeeklyRest {
    size_t row;     // index into the rows
    Block b;
    bool reduced;   // under 45 hours
    bool ongoing;   // reaches the end of the data
};

struct WeeklyInput {
    const std::vector<WeeklyRest>& weekly;  // in time order
    const std::vector<Block>& rests;        // every block of 3 hours or more, in time order
    Instant dataStart;
    Instant dataEnd;
    const Ctx* ctx;  // may be null
};

// The first 16 characters of an iso text with its "T" as a space
// (2024-03-01 06:15).
std::string shortTime(const std::string& isoText);

// Appends text to the row's note, after "; " when there is one already.
void noteAdd(RestRow& row, std::string_view text);

// The second of each pair of consecutive reduced weekly rests.
void checkConsecutiveReduced(const WeeklyInput& in, RestRows& rows, std::vector<Violation>& violations);

// The compensation of each reduced weekly rest by the end of the third
// following week.
void checkCompensation(const WeeklyInput& in, RestRows& rows, std::vector<Violation>& violations);

}  // namespace kv::rest
