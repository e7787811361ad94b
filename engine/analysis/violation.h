// The violation every check emits, as data: its rule, when, the message
// with its parameters, the numbers, the severity and the classification.
// Violations stay structs until the reports are written into the summary
// (report_records.h); the counters and the order of a report's violations
// are worked out here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/instant.h"
#include "common/value.h"
#include "engine/analysis/legal.h"
#include "engine/analysis/rule_text.h"
#include "engine/core/vocab.h"

namespace kv {

// The EU row and the fine that apply to one violation of a rule. rule and
// eu point into the catalogue (built once, never changed).
struct Classification {
    std::string_view key;        // the rule key; for a key outside the catalogue, the caller's text
    const Rule* rule = nullptr;  // null for a key outside the catalogue
    const EuRow* eu = nullptr;   // the row of Annex I that applies, if any
    int64_t fineBgn = 0;         // leva; 0 when there is no fine
};

// The EU row and fine of a rule for the actual value and the absolute excess
// (minutes). nobreak is the predicate input of the daily driving rows. A key
// outside the catalogue gets no level and no fine.
Classification classify(RuleId rule, Minutes actual, Minutes excess, bool nobreak = false);
Classification classify(std::string_view key, Minutes actual, Minutes excess, bool nobreak = false);

// What an emitter knew when it judged: read by the classification, never
// written into the violation.
struct ViolationContext {
    bool nobreak = false;  // a working day without a break of 15 minutes
    bool art12 = false;    // an Article 12 allowance may make the excess lawful
    bool aetr = false;     // judged under AETR
};

// The driver a result belongs to in a unit's analysis: his name and card
// number as the unit's records hold them (either may be null).
struct DriverTag {
    Value name;
    Value card;
};

// A violation's time or end: an instant (written as its iso text), a value
// taken over as it was read (a work period's start), or none (null).
struct Stamp {
    std::optional<Instant> at;
    Value asRead;

    Stamp() = default;
    Stamp(Instant t) : at(t) {}
    static Stamp read(Value v) {
        Stamp s;
        s.asRead = std::move(v);
        return s;
    }
    Value value() const { return at ? Value(iso(*at)) : asRead; }
    // The text the violations are ordered by ("" for a value that is no text).
    std::string sortText() const { return at ? iso(*at) : (asRead.isString() ? asRead.asString() : std::string()); }
};

struct Violation {
    RuleId rule = RuleId::MissingCountry;
    Stamp time, end;
    RuleMessage message;
    Minutes norm, actual, over;
    Severity severity = Severity::Bad;
    ViolationContext context;
    Classification cls;
    std::optional<DriverTag> driver;  // set in a unit's analysis
    // In a time report, a violation taken over from the rest report: its
    // position in that report's violations (whose record it shares when
    // both are written).
    std::optional<size_t> fromRest;
};

// One violation. When over is absent and norm and actual are present, over
// is actual - norm; the classification uses the absolute excess.
Violation violation(RuleId rule, Stamp time, RuleMessage message, Minutes norm, ViolationContext context,
                    Minutes actual, Minutes over, Severity severity = Severity::Bad, Stamp end = {});

// The counters of a report's violations: bad ones by category, by EU level
// and with their fines; warnings only counted.
struct ViolationCounters {
    int64_t bad = 0, warn = 0;
    int64_t msi = 0, vsi = 0, si = 0;
    int64_t fineBgn = 0;
    std::map<std::string, int64_t, std::less<>> byCategory;

    // One violation; severity none (an unknown text) is not counted.
    void add(std::optional<Severity> severity, std::string_view category, std::string_view euLevel, int64_t fine);
};

ViolationCounters summarize(const std::vector<Violation>& violations);

// Sorts the violations by their time text, latest first (stable), and
// returns their counters.
ViolationCounters finalize(std::vector<Violation>& violations);

}  // namespace kv
