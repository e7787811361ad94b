// The engine's entry points, called by the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"

namespace kv {

// The summary of one decoded download. kind "card" selects the card
// normalizer; any other kind the vehicle-unit one. raw is only read.
Record Normalize(std::string_view kind, const Record& raw);

// A refusal to merge, worded for the user.
struct MergeError {
    std::string message;
};

struct MergeResult {
    bool ok = false;
    Record summary;
    MergeError error;
};

// Joins summaries of one card or one vehicle unit into one summary.
MergeResult Merge(const std::vector<Record>& summaries);

}  // namespace kv
