/*
 * Builds the summary of a decoded download by running one section builder after another over the
 * raw record. In the card path each section is guarded, so a failing one leaves an empty or null
 * value under its key and the rest still run. The analysis works on the finished sections and
 * therefore follows them; the incompleteness and signature results are then taken from the raw
 * record.
 */
#include "normalize.h"

#include <functional>

#include "engine/analysis/analyze.h"
#include "engine/card/card_sections.h"
#include "engine/core/incomplete.h"
#include "engine/core/section_guard.h"
#include "engine/core/truth.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"

namespace kv {

Record Normalize(std::string_view kind, const Record& raw) {
    return kind == "card" ? normalizeCard(raw) : normalizeVU(raw);
}

std::string generationText(const Record& raw, std::initializer_list<GenerationBlock> blocks) {
    std::string out;
    for (const auto& b : blocks) {
        // The names follow the order of the list passed in: with the first two blocks of a card
        // filled, the text is "Gen1 + Gen2".
        if (isEmpty(raw.at(b.key))) continue;
        if (!out.empty()) out += " + ";
        out += b.name;
    }
    return out.empty() ? "неизвестно" : out;
}

Record signatureSummary(const Record& raw) {
    int64_t checked = 0, verified = 0;
    auto count = [&](const Value& e) {
        const Record* r = e.record();
        if (!r) return;
        const Value* v = r->find("verified");
        // isEmpty ignores "verified", so a block that holds nothing but its signature result is
        // not counted.
        if (!v || isEmpty(*r)) return;
        ++checked;
        if (truthy(*v)) ++verified;
    };
    for (const auto& [key, value] : raw) {
        // The length test comes first, as the subtraction would wrap around for keys shorter than
        // four characters.
        if (key.size() >= 4 && key.compare(key.size() - 4, 4, "_sig") == 0) continue;
        if (value.isRecord()) {
            // A record counts as one block; in a list each element counts by itself, and nothing
            // deeper is searched.
            count(value);
        } else if (const List* l = value.list()) {
            for (const auto& e : *l) count(e);
        }
    }
    Record out;
    out.set("checked", checked);
    out.set("verified", verified);
    return out;
}

namespace {

// Runs one list-valued section guarded and stores its list (an empty list
// when the section failed).
void listSection(Record& summary, const char* title, const char* key, const std::function<List()>& build) {
    auto result = safe(summary, title, build);
    summary.set(key, result ? Value(std::move(*result)) : Value(List{}));
}

}  // namespace

Record normalizeCard(const Record& raw) {
    Record s;
    s.reserve(24);
    s.set("kind", "card");
    // Set before any section runs, so that the list is there for warnings about failed sections.
    s.set("warnings", List{});
    s.set("generation",
          generationText(raw, {{"card_identification_and_driver_card_holder_identification_1", "Gen1"},
                               {"card_identification_and_driver_card_holder_identification_2", "Gen2"},
                               {"driver_card_application_identification_v2", "Gen2 v2"}}));

    auto identity = safe(s, "Идентификация", [&] { return cardIdentity(raw); });
    s.set("identity", identity ? std::move(*identity) : Value());
    listSection(s, "Дейности", "days", [&] { return cardDays(raw); });
    listSection(s, "Превозни средства", "vehicles", [&] { return cardVehicles(raw); });
    listSection(s, "Места", "places", [&] { return cardPlaces(raw); });
    listSection(s, "Събития", "events", [&] { return cardEvents(raw); });
    listSection(s, "Неизправности", "faults", [&] { return cardFaults(raw); });
    listSection(s, "Контроли", "controls", [&] { return cardControls(raw); });
    listSection(s, "Специфични условия", "specific_conditions", [&] { return cardSpecificConditions(raw); });
    listSection(s, "GNSS позиции", "gnss", [&] { return cardGnss(raw); });
    listSection(s, "Гранични преминавания", "borders", [&] { return cardBorders(raw); });
    listSection(s, "Товарене/разтоварване", "loads", [&] { return cardLoads(raw); });
    // Reads the places just stored in the summary, so it must stay after that section. If that
    // section failed, it gets an empty list.
    auto coverage = safe(s, "Покритие на местата", [&] { return placeCoverage(raw, orList(s.at("places"))); });
    s.set("place_coverage", coverage ? Value(std::move(*coverage)) : Value(Record{}));

    AnalyzeCard(s);
    // Present only when something is missing; a complete card has no such key.
    if (Value gaps = cardIncompleteness(raw); !gaps.isNull()) s.set("incomplete", std::move(gaps));
    s.set("signatures", signatureSummary(raw));
    return s;
}

}  // namespace kv
