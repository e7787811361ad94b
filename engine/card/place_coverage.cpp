/*
 * Works out from which time on the card's place entries can be expected to be complete. A full
 * card overwrites its oldest entries, so there only the time since the oldest kept entry can be
 * checked.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include "common/instant.h"
#include "engine/card/card_sections.h"
#include "engine/core/numbers.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

// Declared number of place records: the first application identification
// block, in the order _2, _1, _v2, that gives a positive integer.
std::optional<int64_t> placeCapacity(const Record& raw) {
    for (const char* key : {"driver_card_application_identification_2", "driver_card_application_identification_1",
                            "driver_card_application_identification_v2"}) {
        // A boolean is no count, and zero or a negative number falls through to the next block.
        const Value& n = get(raw, key, "no_of_card_place_records");
        if (n.isBool()) continue;
        auto c = toInt(n);
        if (c && *c > 0) return c;
    }
    return std::nullopt;
}

}  // namespace

Record placeCoverage(const Record& raw, const List& places) {
    std::optional<int64_t> capacity = placeCapacity(raw);
    std::vector<Instant> times;
    times.reserve(places.size());
    for (const auto& p : places)
        if (auto t = parseTS(orRecord(p).at("time"))) times.push_back(*t);
    std::stable_sort(times.begin(), times.end());
    const int64_t count = static_cast<int64_t>(times.size());
    // One below capacity already counts as full: with 112 declared, 111 entries are full and 110
    // are not. An unknown capacity is treated as full, the cautious choice.
    const bool consideredFull = !capacity || count >= *capacity - 1;
    Value oldest = times.empty() ? Value() : Value(iso(times.front()));

    Record out;
    out.reserve(5);
    out.set("capacity", capacity ? Value(*capacity) : Value());
    // Copies the oldest time, so it must run before that value is moved into "oldest" below.
    out.set("checkable_from", consideredFull ? oldest : Value());
    out.set("count", count);
    // With no entries this stays false even when the capacity is unknown.
    out.set("full", consideredFull && count > 0);
    out.set("oldest", std::move(oldest));
    return out;
}

}  // namespace kv
