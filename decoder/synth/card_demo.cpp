// A realistic fortnight of a second-generation driver card: ten working days
// with driving, breaks, other work and daily rests, a weekend weekly rest,
// two vehicles, places at the start and end of each working day, GNSS
// positions every few hours of driving, one control and one event.
#include <cstdio>
#include <string>

#include "decoder/synth/card_writer.h"

namespace synth {

namespace {

// day indexes the table directly and must be 0 to 13, so the table and the loop bound of 14 in
// demoCardDescription have to change together.
std::string dateOf(int day) {  // day 0 = 2024-03-04 (a Monday)
    static const char* dates[] = {"2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08",
                                  "2024-03-09", "2024-03-10", "2024-03-11", "2024-03-12", "2024-03-13",
                                  "2024-03-14", "2024-03-15", "2024-03-16", "2024-03-17"};
    return dates[day];
}

// One activity change in the form dayRecord reads. "card" is set only when false, because
// dayRecord takes a missing one as a card inserted.
kv::Value change(int min, const char* act, bool card = true) {
    kv::Record c{{"min", min}, {"act", act}};
    if (!card) c.set("card", false);
    return c;
}

// Minutes count from midnight: at(0, 360) gives 2024-03-04T06:00:00Z. Keep minute below 1440,
// since nothing carries over into the next day.
std::string at(int day, int minute) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:00Z", dateOf(day).c_str(), minute / 60, minute % 60);
    return buf;
}

}  // namespace

// One pass over the days also fills the places and positions, so that their times and odometer
// readings follow the same shift. The lists run oldest first, because the writer points to the
// last record given as the newest.
kv::Value demoCardDescription() {
    kv::List days, places, gnss, vehicles;
    // Running reading shared by places and positions; it grows only on working days.
    int odo = 152300;
    for (int d = 0; d < 14; ++d) {
        const bool weekend = d == 5 || d == 6 || d == 12 || d == 13;
        kv::List ch;
        if (weekend) {
            // A single change at minute 0 covers the whole day.
            ch.push_back(change(0, "rest", false));
            days.push_back(kv::Record{{"date", dateOf(d)}, {"distance", 0}, {"changes", kv::List(ch)}});
            continue;
        }
        const int shift = (d % 3) * 30;  // start 06:00, 06:30 or 07:00
        const int start = 360 + shift;
        // The time before the shift needs its own change at minute 0. With start at 360 the
        // changes fall at 0, 360, 380, 630, 675, 875, 905, 995 and 1025.
        ch.push_back(change(0, "rest", false));
        ch.push_back(change(start, "work"));
        ch.push_back(change(start + 20, "drive"));
        ch.push_back(change(start + 20 + 250, "rest"));        // 45 min break after 4 h 10
        ch.push_back(change(start + 315, "drive"));
        ch.push_back(change(start + 315 + 200, "avail"));
        ch.push_back(change(start + 545, "drive"));
        ch.push_back(change(start + 545 + 90, "work"));
        ch.push_back(change(start + 665, "rest", false));
        // Integer arithmetic from the left: 9 * 75 = 675, halved to 337, so day 0 has 337 km and
        // day 11 has 370.
        const int km = 540 / 60 * 75 / 2 + d * 3;  // about 9 h of driving at ~75 km/h, halved for town roads
        days.push_back(kv::Record{{"date", dateOf(d)}, {"distance", km}, {"changes", kv::List(ch)}});
        const int country = d == 3 ? 0x29 : 7;  // one day ends in Romania
        places.push_back(kv::Record{{"time", at(d, start)}, {"type", 0}, {"country", 7}, {"odometer", odo},
                                    {"lat", 42.6977}, {"lon", 23.3219}, {"accuracy", 2}});
        // Minute 200 of the shift lies within the first driving stretch, 20 to 270.
        gnss.push_back(kv::Record{{"time", at(d, start + 200)}, {"lat", 42.1354}, {"lon", 24.7453},
                                  {"accuracy", 2}, {"odometer", odo + km / 3}});
        // Added between the two places, so that a day's start and end readings differ by exactly
        // km.
        odo += km;
        places.push_back(kv::Record{{"time", at(d, start + 665)}, {"type", 1}, {"country", country},
                                    {"odometer", odo}, {"lat", d == 3 ? 44.4268 : 43.2141},
                                    {"lon", d == 3 ? 26.1025 : 27.9147}, {"accuracy", 2}});
    }
    vehicles.push_back(kv::Record{{"registration", "CB1234AB"}, {"nation", 7}, {"first_use", at(0, 360)},
                                  {"last_use", at(4, 1385)}, {"odometer_begin", 152300},
                                  {"odometer_end", 152300 + 5 * 170}, {"vin", "WDB9634031L123456"},
                                  {"counter", 41}});
    vehicles.push_back(kv::Record{{"registration", "PB5678KT"}, {"nation", 7}, {"first_use", at(7, 360)},
                                  {"last_use", at(11, 1410)}, {"odometer_begin", 98110},
                                  {"odometer_end", 98110 + 5 * 185}, {"vin", "YS2R4X20005123456"},
                                  {"counter", 7}});
    // The Cyrillic texts depend on the code_page set below; a page without these letters would
    // turn each into '?'.
    kv::Record card{{"number", "BG00000012345600"}, {"nation", 7}, {"authority", "ИААА"},
                    {"issue", "2023-05-10T09:00:00Z"}, {"validity_begin", "2023-05-10T00:00:00Z"},
                    {"expiry", "2028-05-09T23:59:59Z"}};
    kv::Record holder{{"surname", "ИВАНОВ"}, {"first_names", "ГЕОРГИ ПЕТРОВ"}, {"birth_date", "1980-03-05"},
                      {"language", "bg"}};
    // Generation 2 makes writeCard build both applications from this one description. The software
    // codes 52, 46, 48, 49 spell "4.01" in ASCII. current_use is a record whose time is null, so
    // its EF is still written; without the record it would be left out.
    kv::Record d{{"generation", 2},
                 {"code_page", 5},
                 {"card", std::move(card)},
                 {"holder", std::move(holder)},
                 {"licence", kv::Record{{"number", "300123456"}, {"nation", 7}, {"authority", "МВР"}}},
                 {"days", std::move(days)},
                 {"vehicles", std::move(vehicles)},
                 {"places", std::move(places)},
                 {"gnss", std::move(gnss)},
                 {"events", kv::List{kv::Record{{"type", 5}, {"begin", at(8, 412)}, {"end", at(8, 415)},
                                                {"registration", "PB5678KT"}, {"nation", 7}}}},
                 {"control", kv::Record{{"type", 0x80}, {"time", at(9, 600)}, {"card_type", 3},
                                        {"card_nation", 7}, {"card_number", "BG0000000K000101"},
                                        {"registration", "PB5678KT"}, {"nation", 7},
                                        {"begin", "2024-02-12T00:00:00Z"}, {"end", at(9, 600)}}},
                 {"vehicle_units", kv::List{kv::Record{{"time", at(0, 360)}, {"manufacturer", 0xA1},
                                                       {"device", 1}, {"software", kv::List{52, 46, 48, 49}}}}},
                 {"last_download", at(11, 1400)},
                 {"current_use", kv::Record{{"time", nullptr}}}};
    return d;
}

}  // namespace synth
