// The demo unit download: a fortnight of a second-generation (v2) unit in a
// Bulgarian lorry, two drivers taking turns, with places, a border crossing,
// loads, events, a calibration and detailed speed of the last drive.
#include <cstdio>
#include <string>

#include "decoder/synth/vu_writer.h"

namespace synth {

namespace {

// Counts on from 4 March through the month lengths of 2024: n = 14 gives 2024-03-18, and n = 28
// gives day 32, less 31, so 2024-04-01. The table ends with April, so n must not exceed 57.
std::string day(int n) {  // 2024-03-04 + n days
    static const int lengths[] = {31, 29, 31, 30};
    int month = 3, d = 4 + n;
    while (d > lengths[month - 1]) d -= lengths[month++ - 1];
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-%02d-%02d", month, d);
    return buf;
}

// minute counts from midnight and has to stay within 0..1439; at(0, 390) gives
// 2024-03-04T06:30:00Z.
std::string at(int n, int minute) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:00Z", day(n).c_str(), minute / 60, minute % 60);
    return buf;
}

// Has the keys that fullCardNumber and cardAndGeneration read. The two drivers use the default
// type; the company card passes 4 and the workshop card 2.
kv::Value card(const char* number, int type = 1) {
    return kv::Record{{"type", type}, {"nation", 7}, {"number", number}, {"generation", 2}};
}

// One entry of a day's change list. With present false, activityChange sets the bit for a card
// that is not inserted.
kv::Value change(int min, const char* act, const char* slot = "driver", bool present = true) {
    return kv::Record{{"min", min}, {"act", act}, {"slot", slot}, {"card", present}};
}

}  // namespace

// Builds the days in a loop that carries the odometer forward, then the speed blocks, then the
// record that holds it all. The same minutes, odometer values and cards recur in several lists, so
// a change to the day's pattern has to be made in each of them.
kv::Value demoVuDescription() {
    const kv::Value ivan = card("BG00000012345600"), petar = card("BG00000065432100");
    const kv::Value company = card("BG00000099999900", 4);
    kv::List days;
    int odo = 412300;
    for (int n = 0; n < 14; ++n) {
        // Day 0 is a Monday, so remainders 5 and 6 pick n = 5, 6, 12 and 13, which leaves ten
        // working days.
        if (n % 7 >= 5) {  // weekend: the lorry stands, no card
            days.push_back(kv::Record{{"date", day(n)}, {"odometer", odo},
                                      {"changes", kv::List{change(0, "rest", "driver", false),
                                                           change(0, "rest", "codriver", false)}}});
            continue;
        }
        // Even days go to ivan and odd days to petar; the overspeed event on day 8 names ivan to
        // match.
        const bool ivanDrives = n % 2 == 0;
        const kv::Value& who = ivanDrives ? ivan : petar;
        // Runs from 560 km on day 0 to 670 km on day 11. Over 585 minutes of driving that is about
        // 57 to 69 km/h.
        const int km = 560 + 10 * n;
        // Insertion at 360 and withdrawal at 1080 match the change list, where the card is present
        // from 360 and gone at 1080. The odometer values match the two places.
        kv::List iw{kv::Record{{"surname", ivanDrives ? "Иванов" : "Петров"},
                               {"first_names", ivanDrives ? "Иван" : "Петър"},
                               {"card", who},
                               {"expiry", "2028-01-31T23:59:59Z"},
                               {"inserted", at(n, 360)},
                               {"odometer_in", odo},
                               {"slot", 0},
                               {"withdrawn", at(n, 1080)},
                               {"odometer_out", odo + km},
                               {"previous", kv::Record{{"registration", "CA1234AB"}, {"nation", 7},
                                                       {"withdrawn", at(n > 0 ? n - 1 : 0, 1080)}}},
                               {"manual", 0}}};
        // The first drive lasts from 390 to 660, 4 h 30 min, and 45 minutes of rest follow. The
        // co-driver slot has one entry, so it stays empty all day.
        kv::List changes{change(0, "rest", "driver", false), change(0, "rest", "codriver", false),
                         change(360, "work"), change(390, "drive"), change(660, "rest"),
                         change(705, "drive"), change(960, "work"), change(990, "drive"),
                         change(1050, "work"), change(1080, "rest", "driver", false)};
        kv::List places{kv::Record{{"card", who}, {"time", at(n, 360)}, {"type", 0}, {"country", 7},
                                   {"odometer", odo}, {"lat", 42.6977}, {"lon", 23.3219}, {"accuracy", 5}},
                        kv::Record{{"card", who}, {"time", at(n, 1080)}, {"type", 1}, {"country", 7},
                                   {"odometer", odo + km}, {"lat", 42.1354}, {"lon", 24.7453}, {"accuracy", 5}}};
        // Taken 180 minutes into the first drive and 180 km on, which means 60 km/h.
        kv::List gnss{kv::Record{{"time", at(n, 570)}, {"driver_card", who}, {"lat", 42.5}, {"lon", 23.9},
                                 {"accuracy", 4}, {"odometer", odo + 180}}};
        // Falls in the work period before the first drive, so the odometer still has its morning
        // value.
        kv::List loads{kv::Record{{"time", at(n, 375)}, {"operation", 1}, {"driver_card", who},
                                  {"lat", 42.6977}, {"lon", 23.3219}, {"odometer", odo}}};
        kv::Record d{{"date", day(n)}, {"odometer", odo}, {"card_iw", iw}, {"changes", changes},
                     {"places", places}, {"gnss", gnss}, {"loads", loads}};
        // Minute 800 lies inside the drive from 705 to 960. On the other days the key is absent,
        // and the writer emits an array with count 0.
        if (n == 3)
            d.set("border_crossings", kv::List{kv::Record{{"time", at(n, 800)}, {"driver_card", who},
                                                          {"left", 7}, {"entered", 0x29}, {"lat", 43.85},
                                                          {"lon", 25.95}, {"odometer", odo + 300}}});
        days.push_back(std::move(d));
        // The weekend branch skips this line, so Saturday and Sunday show the reading at the end
        // of Friday.
        odo += km;
    }
    kv::List speeds;  // the last drive of the fortnight, minute by minute
    // Day 11 is the last working day and 990 to 1050 its last drive, so there are 60 blocks.
    for (int m = 990; m < 1050; ++m) {
        kv::List s;
        // Sixty values, the number speedBlock writes. They cycle through 70..89: the block of
        // minute 990 starts at 80, reaches 89 at i = 9 and drops to 70 at i = 10.
        for (int i = 0; i < 60; ++i) s.emplace_back(70 + (m + i) % 20);
        speeds.push_back(kv::Record{{"begin", at(11, m)}, {"speeds", s}});
    }
    // The names hold Cyrillic text, so code_page is set and not left at the writer's default of 1.
    // Generation "2v2" is what makes the writer emit the border crossing and the loads. Day 14 at
    // 08:00 is both the current time and the end of the downloadable period.
    return kv::Record{
        {"generation", "2v2"},
        {"code_page", 5},
        {"vehicle", kv::Record{{"vin", "WDB9634031L123456"}, {"registration", "CA1234AB"}, {"nation", 7}}},
        {"current_time", at(14, 480)},
        {"downloadable_from", at(0, 0)},
        {"downloadable_to", at(14, 480)},
        {"card_slots", 0x04},
        {"last_download", kv::Record{{"time", "2024-03-01T08:00:00Z"}, {"card", company}, {"by", "Транс ЕООД"}}},
        {"company_locks", kv::List{kv::Record{{"in", "2023-06-01T09:00:00Z"}, {"company", "Транс ЕООД"},
                                              {"address", "София, ул. Пирин 1"}, {"card", company}}}},
        {"days", days},
        {"events", kv::List{kv::Record{{"type", 5}, {"purpose", 0}, {"begin", at(2, 395)}, {"end", at(2, 396)},
                                       {"cards", kv::List{petar}}, {"similar", 1}}}},
        {"overspeed_control", kv::Record{{"count", 0}}},
        {"overspeed_events", kv::List{kv::Record{{"begin", at(8, 800)}, {"end", at(8, 802)}, {"max", 97},
                                                 {"avg", 93}, {"card", ivan}, {"similar", 1}}}},
        {"speed", speeds},
        {"technical",
         kv::Record{{"manufacturer", "Demo Tachographs"}, {"address", "Sofia"}, {"part_number", "DT-2024-V2"},
                    {"serial", 4711}, {"software", kv::List{48, 49, 48, 50}}, {"installed", "2023-05-20T10:00:00Z"},
                    {"manufactured", "2023-05-01T00:00:00Z"}, {"approval", "e1-84"}, {"map_version", "N21-20220901"},
                    {"sensor", kv::Record{{"serial", 815}, {"approval", "e1-85"}, {"paired", "2023-06-01T08:00:00Z"}}},
                    {"calibrations",
                     kv::List{kv::Record{{"purpose", 3}, {"workshop", "Тахо Сервиз"}, {"address", "Пловдив"},
                                         {"card", card("BG00000077777700", 2)}, {"vin", "WDB9634031L123456"},
                                         {"registration", "CA1234AB"}, {"nation", 7}, {"w", 8000}, {"k", 8000},
                                         {"l", 3200}, {"tyre", "315/70R22.5"}, {"speed", 90},
                                         {"old_odometer", 400000}, {"new_odometer", 400000},
                                         {"old_time", "2023-06-01T08:00:00Z"}, {"new_time", "2023-06-01T08:00:00Z"},
                                         {"next", "2025-06-01T08:00:00Z"}, {"country", 7}}}}}},
    };
}

}  // namespace synth
