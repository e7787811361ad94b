#include "engine/core/incomplete.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

// The sections in the order the summary has them.
constexpr std::string_view kSections[] = {
    "identity", "activities", "vehicles", "places",   "events",    "faults", "controls",   "specific_conditions",
    "gnss",     "borders",    "loads",    "overview", "technical", "speed",  "signatures", "other"};

size_t rank(std::string_view s) {
    return size_t(std::find(std::begin(kSections), std::end(kSections), s) - std::begin(kSections));
}

using Sections = std::set<std::string>;

List ordered(const Sections& s) {
    std::vector<std::string> v(s.begin(), s.end());
    std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    List out;
    for (auto& x : v) out.emplace_back(std::move(x));
    return out;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A card file's block, by the start of its key, and the section it fills.
struct CardFile {
    std::string_view prefix;
    std::string_view section;
};
constexpr CardFile kCardFiles[] = {
    {"card_identification_and_driver_card_holder_identification", "identity"},
    {"card_driver_activity", "activities"},
    {"card_vehicles_used", "vehicles"},
    {"card_vehicle_units_used", "vehicles"},
    {"card_place_daily_work_period", "places"},
    {"card_event_data", "events"},
    {"card_fault_data", "faults"},
    {"card_control_activity_data_record", "controls"},
    {"specific_conditions", "specific_conditions"},
    {"gnss_accumulated_driving", "gnss"},
    {"card_border_crossings", "borders"},
    {"card_load_unload_operations", "loads"},
};

std::string cardSection(std::string_view block) {
    if (endsWith(block, "_sig") || block.find("certificate") != std::string_view::npos) return "signatures";
    for (const CardFile& f : kCardFiles)
        if (startsWith(block, f.prefix)) return std::string(f.section);
    return "other";
}

std::string unitSection(std::string_view block) {
    if (startsWith(block, "vu_overview")) return "overview";
    if (startsWith(block, "vu_activities")) return "activities";
    if (startsWith(block, "vu_events_and_faults")) return "events";
    if (startsWith(block, "vu_detailed_speed")) return "speed";
    if (startsWith(block, "vu_technical_data")) return "technical";
    return "other";
}

// The files every driver-card download holds, per application: the first
// generation's keys end in "_1", the second's in "_2", and the files only
// the second generation (or its version 2) has carry no ending.
constexpr std::string_view kEveryApplication[] = {"card_identification_and_driver_card_holder_identification",
                                                  "card_event_data",
                                                  "card_fault_data",
                                                  "card_driver_activity",
                                                  "card_vehicles_used",
                                                  "card_place_daily_work_period",
                                                  "card_control_activity_data_record",
                                                  "specific_conditions"};
constexpr std::string_view kSecondGeneration[] = {"card_vehicle_units_used", "gnss_accumulated_driving"};
constexpr std::string_view kVersionTwo[] = {"card_border_crossings", "card_load_unload_operations"};

// A file the download holds, whatever its records (a card never controlled
// holds an empty list of controls).
bool present(const Record& raw, const std::string& key) {
    const Value* v = raw.find(key);
    return v && !v->isNull();
}

// Whether the file holds (or held, before the cut) an application of the
// generation: one of its own files, not only the chip's two, which both
// applications repeat.
bool hasApplication(const Record& raw, const List& lost, std::string_view ending) {
    auto own = [&](std::string_view key) {
        return (endsWith(key, ending) || endsWith(key, std::string(ending) + "_sig")) &&
               !startsWith(key, "card_icc_identification") && !startsWith(key, "card_chip_identification");
    };
    for (const auto& [key, value] : raw)
        if (own(key) && !value.isNull()) return true;
    for (const Value& l : lost)
        if (own(str(get(l, "block")))) return true;
    return false;
}

struct Gaps {
    bool cut = false;
    Sections absent;   // a block of the section is missing
    Sections missing;  // no data of the section at all
    Sections partly;
    std::vector<std::string> days;

    // Where a block of a section is missing, whether the section still has
    // data decides between missing and partly.
    void settle(const std::function<bool(const std::string&)>& hasData) {
        for (const std::string& s : absent) (hasData(s) ? partly : missing).insert(s);
    }
    bool empty() const { return !cut && missing.empty() && partly.empty() && days.empty(); }
    // The record, or null when nothing is missing.
    Value record() const { return empty() ? Value() : Value(whole()); }
    Record whole() const {
        List d;
        for (const auto& x : days) d.emplace_back(x);
        return Record{{"cut", cut},
                      {"days", Value(std::move(d))},
                      {"missing", Value(ordered(missing))},
                      {"partly", Value(ordered(partly))}};
    }
};

const List& leftOut(const Record& raw) { return orList(get(raw.at("download_incomplete"), "left_out")); }

// The decoder's left-out elements: cut tells whether the file ended early.
void fromDecoder(Gaps& g, const List& lost, std::string (*section)(std::string_view)) {
    for (const Value& l : lost) {
        const std::string& why = str(get(l, "why"));
        g.cut = g.cut || why == "cut short" || why == "missing";
        g.absent.insert(section(str(get(l, "block"))));
        const std::string& day = str(get(l, "day"));
        if (!day.empty()) g.days.push_back(day);
    }
}

bool cardSectionHasData(const Record& raw, const std::string& section) {
    for (const auto& [key, value] : raw)
        if (cardSection(key) == section && !endsWith(key, "_sig") && !value.isNull()) return true;
    return false;
}

}  // namespace

Value cardIncompleteness(const Record& raw) {
    Gaps g;
    const List& lost = leftOut(raw);
    fromDecoder(g, lost, cardSection);
    auto require = [&](std::string_view base, std::string_view ending) {
        const std::string key = std::string(base) + std::string(ending);
        if (!present(raw, key)) g.absent.insert(cardSection(key));
    };
    if (hasApplication(raw, lost, "_1"))
        for (auto base : kEveryApplication) require(base, "_1");
    if (hasApplication(raw, lost, "_2")) {
        for (auto base : kEveryApplication) require(base, "_2");
        for (auto key : kSecondGeneration) require(key, "");
    }
    if (present(raw, "driver_card_application_identification_v2"))
        for (auto key : kVersionTwo) require(key, "");
    g.settle([&](const std::string& s) { return cardSectionHasData(raw, s); });
    return g.record();
}

Value unitIncompleteness(const Record& raw, const Record& summary) {
    Gaps g;
    fromDecoder(g, leftOut(raw), unitSection);
    if (g.absent.count("events")) g.absent.insert("faults");  // one transfer holds both
    g.settle([&](const std::string& s) { return s == "activities" && !orList(summary.at("days")).empty(); });
    return g.record();
}

Value mergedIncompleteness(const std::vector<const Record*>& files) {
    Gaps g;
    List names;
    std::optional<Sections> everywhere;  // missing from every file so far
    std::set<std::string> days;
    for (const Record* f : files) {
        const Record* inc = f->at("incomplete").record();
        Sections here;
        if (inc) {
            names.emplace_back(f->at("file_name"));
            g.cut = g.cut || truthy(inc->at("cut"));
            for (const Value& s : orList(inc->at("missing"))) here.insert(str(s));
            for (const Value& s : orList(inc->at("partly"))) g.partly.insert(str(s));
            for (const Value& d : orList(inc->at("days"))) days.insert(str(d));
        }
        for (const auto& s : here) g.partly.insert(s);
        if (!everywhere) {
            everywhere = here;
        } else {
            Sections both;
            for (const auto& s : here)
                if (everywhere->count(s)) both.insert(s);
            everywhere = std::move(both);
        }
    }
    if (names.empty()) return Value();
    for (const auto& s : *everywhere) {
        g.missing.insert(s);
        g.partly.erase(s);
    }
    g.days.assign(days.begin(), days.end());
    Record out = g.whole();  // a file marked incomplete keeps the merge marked, whatever its record says
    out.set("files", Value(std::move(names)));
    return Value(std::move(out));
}

}  // namespace kv
