// What a download lost: the elements that the end of the file cut short, or
// that were damaged and left out while later ones were read. The output
// object carries them under kLeftOutKey, so that the summary can say which
// sections are missing; a download that lost nothing has no such key.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "decoder/json_out.h"

namespace ddd {

inline constexpr const char* kLeftOutKey = "download_incomplete";

struct LeftOut {
    std::string block;              // the output key the element would have had ("card_driver_activity_1",
                                    // "vu_activities_1", "<key>_sig" for a signature); "" when unknown
    std::string day;                // a unit's activities: the day the transfer held, when its first bytes show it
    size_t offset = 0;              // where the element starts in the file
    const char* why = "cut short";  // "cut short", "damaged" or "missing"
};

// {"left_out": [{"block", "day", "offset", "why"}, ...]} under kLeftOutKey.
void writeLeftOut(JsonOut& w, const std::vector<LeftOut>& lost);

}  // namespace ddd
