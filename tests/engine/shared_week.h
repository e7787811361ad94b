// A synthetic week of a vehicle unit shared by two drivers, for the unit
// pipeline tests and the golden summaries.
#pragma once

#include <cstdio>
#include <string>

#include "common/value.h"

namespace kvtest {

namespace sharedweek {

inline std::string at(int day, int minute) {  // 2024-03-04 (a Monday) + day days
    char buf[48];
    std::snprintf(buf, sizeof buf, "2024-03-%02dT%02d:%02d:00Z", 4 + day, minute / 60, minute % 60);
    return buf;
}

inline kv::Value card(const char* number) {
    return kv::Record{{"type", 1}, {"nation", 7}, {"number", number}, {"generation", 2}};
}

inline kv::Value change(int min, const char* act, const char* slot, bool present, bool team = false) {
    return kv::Record{{"min", min}, {"act", act}, {"slot", slot}, {"card", present}, {"team", team}};
}

inline kv::Value insertion(const char* surname, const char* first, const kv::Value& c, int day, int in, int out,
                           int slot) {
    return kv::Record{
        {"surname", surname},      {"first_names", first},      {"card", c},    {"expiry", "2029-01-31T23:59:59Z"},
        {"inserted", at(day, in)}, {"withdrawn", at(day, out)}, {"slot", slot}, {"odometer_in", 1000},
        {"odometer_out", 1400}};
}

inline kv::Value place(const kv::Value& c, int day, int minute, int type) {
    return kv::Record{{"card", c}, {"time", at(day, minute)}, {"type", type}, {"country", 7}, {"odometer", 1000}};
}

}  // namespace sharedweek

// Monday to Sunday. On working days Ivan and Petar drive as a crew and swap
// seats at 11:00: the driver slot records work, 4:30 of driving, a 45-minute
// break, 4:30 of driving and work, the co-driver slot availability in
// between. Both cards come out at 17:00. On Wednesday the lorry is driven
// from 17:30 to 18:00 with no card in the driver slot. Weekend: no cards.
inline kv::Value sharedWeek(const kv::Value& generation) {
    using namespace sharedweek;
    const kv::Value ivan = card("BG00000012345600"), petar = card("BG00000065432100");
    kv::List days;
    for (int n = 0; n < 7; ++n) {
        const std::string date = at(n, 0).substr(0, 10);
        if (n >= 5) {
            days.push_back(kv::Record{
                {"date", date},
                {"odometer", 1000},
                {"changes", kv::List{change(0, "rest", "driver", false), change(0, "rest", "codriver", false)}}});
            continue;
        }
        kv::List changes{change(0, "rest", "driver", false),          change(360, "work", "driver", true, true),
                         change(390, "drive", "driver", true, true),  change(660, "rest", "driver", true, true),
                         change(705, "drive", "driver", true, true),  change(975, "work", "driver", true, true),
                         change(1020, "rest", "driver", false),       change(0, "rest", "codriver", false),
                         change(360, "work", "codriver", true, true), change(390, "avail", "codriver", true, true),
                         change(660, "rest", "codriver", true, true), change(705, "avail", "codriver", true, true),
                         change(975, "work", "codriver", true, true), change(1020, "rest", "codriver", false)};
        if (n == 2) {
            changes.push_back(change(1050, "drive", "driver", false));
            changes.push_back(change(1080, "rest", "driver", false));
        }
        kv::List iw{
            insertion("Иванов", "Иван", ivan, n, 360, 660, 0), insertion("Петров", "Петър", petar, n, 360, 660, 1),
            insertion("Иванов", "Иван", ivan, n, 660, 1020, 1), insertion("Петров", "Петър", petar, n, 660, 1020, 0)};
        kv::List places{place(ivan, n, 360, 0), place(petar, n, 360, 0), place(ivan, n, 1020, 1),
                        place(petar, n, 1020, 1)};
        days.push_back(
            kv::Record{{"date", date}, {"odometer", 1000}, {"card_iw", iw}, {"changes", changes}, {"places", places}});
    }
    return kv::Record{
        {"generation", generation},
        {"code_page", 5},  // ISO 8859-5: Cyrillic names
        {"vehicle", kv::Record{{"vin", "WDB9634031L123456"}, {"registration", "CA1234AB"}, {"nation", 7}}},
        {"current_time", at(6, 1200)},
        {"downloadable_from", at(0, 0)},
        {"downloadable_to", at(6, 1200)},
        {"days", days}};
}

}  // namespace kvtest
