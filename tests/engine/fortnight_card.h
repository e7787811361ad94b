// A synthetic driver-card download holding a known fortnight (Monday
// 2024-03-04 to Sunday 2024-03-17) and the infringements it must give,
// exactly: everything else in it is within the rules.
//
// Week 1: Monday to Thursday, 9 h of driving a day with two 45-minute
// breaks, then a long weekend. Week 2: Monday 9:30 (first extension),
// Tuesday 10:30 (second extension, over 10 h), Wednesday without its begin
// country entry, Thursday with the card withdrawn for two hours and nothing
// entered, Friday 4:50 of driving before the first break. Nights and
// weekends are spent with the card out and entered manually. The card is
// downloaded on the Monday after, at 08:00.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/value.h"
#include "decoder/synth/card_writer.h"

namespace kvtest {

struct ExpectedViolation {
    std::string rule;
    kv::Value eu;
    int64_t fineBgn;
    std::string time;
};

// Latest first, as the report lists them.
inline std::vector<ExpectedViolation> fortnightViolations() {
    return {
        {"continuous_drive", kv::Value(), 100, "2024-03-15T10:50:00Z"},
        {"manual_entry_missing", kv::Value("VSI"), 500, "2024-03-14T10:30:00Z"},
        {"missing_country", kv::Value(), 100, "2024-03-13T06:00:00Z"},
        {"daily_drive_ext", kv::Value(), 100, "2024-03-12T06:00:00Z"},
    };
}

namespace fortnight {

struct Part {
    const char* act;
    int minutes;
    bool cardOut = false;  // withdrawn, nothing entered
};

inline std::string date(int day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-03-%02d", 4 + day);
    return buf;
}

inline std::string at(int day, int minute) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:00Z", date(day).c_str(), minute / 60, minute % 60);
    return buf;
}

// Card out with the rest entered manually (the crew bit on a card-out change).
inline kv::Record manualRest(int min) {
    return kv::Record{{"min", min}, {"act", "rest"}, {"card", false}, {"team", true}};
}

}  // namespace fortnight

inline kv::Value fortnightCardDescription() {
    using fortnight::Part;
    const std::vector<Part> normal{{"work", 20}, {"drive", 250}, {"rest", 45}, {"drive", 210},
                                   {"rest", 45}, {"drive", 80},  {"work", 30}};
    const std::vector<Part> ext930{{"work", 20}, {"drive", 240}, {"rest", 45}, {"drive", 240},
                                   {"rest", 45}, {"drive", 90},  {"work", 30}};
    const std::vector<Part> ext1030{{"work", 20}, {"drive", 240}, {"rest", 45}, {"drive", 240},
                                    {"rest", 45}, {"drive", 150}, {"work", 30}};
    const std::vector<Part> cardOut{{"work", 20}, {"drive", 250}, {"rest", 120, true}, {"drive", 210},
                                    {"rest", 45}, {"drive", 80},  {"work", 30}};
    const std::vector<Part> longStretch{{"work", 20}, {"drive", 290}, {"rest", 45}, {"drive", 180},
                                        {"rest", 45}, {"drive", 70},  {"work", 30}};
    const std::vector<const std::vector<Part>*> plan{
        &normal, &normal, &normal, &normal, nullptr, nullptr, nullptr,
        &ext930, &ext1030, &normal, &cardOut, &longStretch, nullptr, nullptr};
    const int kStart = 360;  // 06:00 UTC
    const int kNoBeginEntry = 9;

    kv::List days, places;
    for (int d = 0; d < int(plan.size()); ++d) {
        kv::List ch{fortnight::manualRest(0)};
        if (plan[d]) {
            int m = kStart;
            for (const Part& p : *plan[d]) {
                kv::Record c{{"min", m}, {"act", p.act}};
                if (p.cardOut) c.set("card", false);
                ch.push_back(std::move(c));
                m += p.minutes;
            }
            ch.push_back(fortnight::manualRest(m));
            if (d != kNoBeginEntry)
                places.push_back(kv::Record{{"time", fortnight::at(d, kStart)}, {"type", 0}, {"country", 7}});
            places.push_back(kv::Record{{"time", fortnight::at(d, m)}, {"type", 1}, {"country", 7}});
        }
        days.push_back(kv::Record{{"date", fortnight::date(d)}, {"distance", plan[d] ? 600 : 0}, {"changes", ch}});
    }
    // Downloaded on the Monday after, at 08:00, still at rest.
    days.push_back(kv::Record{{"date", fortnight::date(int(plan.size()))}, {"distance", 0},
                              {"changes", kv::List{fortnight::manualRest(0)}}});
    kv::Record card{{"number", "BG00000012345600"}, {"nation", 7}, {"authority", "ИААА"},
                    {"issue", "2023-05-10T09:00:00Z"}, {"validity_begin", "2023-05-10T00:00:00Z"},
                    {"expiry", "2028-05-09T23:59:59Z"}};
    kv::Record holder{{"surname", "ИВАНОВ"}, {"first_names", "ГЕОРГИ"}, {"birth_date", "1980-03-05"}};
    return kv::Record{{"generation", 1}, {"card", card}, {"holder", holder}, {"days", days}, {"places", places},
                      {"last_download", "2024-03-18T08:00:00Z"}};
}

// The download bytes of the description; empty with err set on failure.
inline std::vector<uint8_t> writeCardFile(const kv::Value& description, std::string& err) {
    std::vector<uint8_t> out;
    if (!synth::writeCard(description, out, err)) out.clear();
    return out;
}

}  // namespace kvtest
