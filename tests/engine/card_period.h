// Synthetic downloads of one driver card covering a chosen stretch of days of
// the same working life: a download of days [first, last] holds exactly the
// days, places and vehicles of those days, so overlapping downloads agree
// with one download of the whole stretch.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/instant.h"
#include "decoder/decode.h"
#include "decoder/synth/card_writer.h"
#include "decoder/synth/vu_writer.h"
#include "engine/core/field_decoders.h"
#include "engine/engine.h"

namespace cardperiod {

// Day 0 is Monday 2020-01-06.
inline kv::Instant dayStartOf(int day) { return kv::fromCivil(2020, 1, 6 + day); }
inline std::string dateOf(int day) { return kv::dateISO(dayStartOf(day)); }
inline std::string at(int day, int minute) { return kv::iso(dayStartOf(day) + kv::minute(minute)); }

inline kv::Value change(int min, const char* act, bool card = true) {
    kv::Record c{{"min", min}, {"act", act}};
    if (!card) c.set("card", false);
    return c;
}

// Working days Monday to Friday (start 06:00 to 07:00, breaks, about nine
// hours of driving), weekends at rest; a place at the start and the end of
// each working day; one vehicle per week.
inline kv::Value description(int first, int last, const char* cardNumber = "BG00000012345600") {
    kv::List days, places, vehicles;
    for (int d = first; d <= last; ++d) {
        const bool weekend = d % 7 >= 5;
        if (weekend) {
            days.push_back(kv::Record{{"date", dateOf(d)}, {"distance", 0}, {"changes", kv::List{change(0, "rest", false)}}});
            continue;
        }
        const int start = 360 + (d % 3) * 30;
        kv::List ch{change(0, "rest", false),   change(start, "work"),          change(start + 20, "drive"),
                    change(start + 270, "rest"), change(start + 315, "drive"),    change(start + 515, "avail"),
                    change(start + 545, "drive"), change(start + 635, "work"),    change(start + 665, "rest", false)};
        days.push_back(kv::Record{{"date", dateOf(d)}, {"distance", 300 + d % 50}, {"changes", std::move(ch)}});
        const int odo = 100000 + d * 400;
        places.push_back(kv::Record{{"time", at(d, start)}, {"type", 0}, {"country", 7}, {"odometer", odo}});
        places.push_back(kv::Record{{"time", at(d, start + 665)}, {"type", 1}, {"country", d % 4 == 3 ? 0x29 : 7},
                                    {"odometer", odo + 350}});
    }
    // A vehicle per calendar week, used on the week's working days inside the period.
    for (int week = first / 7; week <= last / 7; ++week) {
        const int from = std::max(first, week * 7), to = std::min(last, week * 7 + 4);
        if (from > to) continue;
        char reg[16];
        std::snprintf(reg, sizeof reg, "CB%04dAB", week % 10000);
        vehicles.push_back(kv::Record{{"registration", reg}, {"nation", 7}, {"first_use", at(from, 360)},
                                      {"last_use", at(to, 1200)}, {"odometer_begin", 100000 + from * 400},
                                      {"odometer_end", 100000 + to * 400 + 350}});
    }
    return kv::Record{
        {"generation", 2},
        {"card",
         kv::Record{{"number", cardNumber}, {"nation", 7}, {"issue", "2019-05-10T09:00:00Z"},
                    {"validity_begin", "2019-05-10T00:00:00Z"}, {"expiry", "2029-05-09T23:59:59Z"}}},
        {"holder", kv::Record{{"surname", "ИВАНОВ"}, {"first_names", "ГЕОРГИ"}, {"birth_date", "1980-03-05"}}},
        {"days", std::move(days)},
        {"places", std::move(places)},
        {"vehicles", std::move(vehicles)},
    };
}

// The .DDD bytes of the download of days [first, last]; empty when the
// writer refuses the description.
inline std::vector<uint8_t> download(int first, int last, const char* cardNumber = "BG00000012345600") {
    std::vector<uint8_t> out;
    std::string err;
    if (!synth::writeCard(description(first, last, cardNumber), out, err)) out.clear();
    return out;
}

// The summary the host would hand to Merge for these bytes (decoded,
// normalized, with the host's four keys); an empty record when the bytes do
// not decode.
inline kv::Record summary(const std::vector<uint8_t>& bytes, const std::string& fileName) {
    kv::Record raw;
    ddd::Log log(false);
    if (!ddd::decodeCard(bytes, raw, log)) return {};
    kv::Record s = kv::Normalize("card", raw);
    s.set("parser_notes", kv::List{});
    s.set("file_name", fileName);
    s.set("file_size", int64_t(bytes.size()));
    s.set("keys_loaded", false);
    return s;
}

// A vehicle unit downloaded for days [first, last] of one driver's working
// life (the same days as the card above, driven with that card in the
// driver slot); each download holds exactly those days.
inline kv::Value unitDescription(int first, int last) {
    const kv::Record card{{"type", 1}, {"nation", 7}, {"number", "BG00000012345600"}, {"generation", 2}};
    kv::List days;
    for (int d = first; d <= last; ++d) {
        const bool weekend = d % 7 >= 5;
        const int start = 360 + (d % 3) * 30, odo = 100000 + d * 400;
        kv::Record day{{"date", dateOf(d)}, {"odometer", odo}};
        if (weekend) {
            day.set("changes", kv::List{change(0, "rest", false)});
        } else {
            day.set("card_iw", kv::List{kv::Record{{"surname", "ИВАНОВ"}, {"first_names", "ГЕОРГИ"}, {"card", card},
                                                   {"expiry", "2029-05-09T23:59:59Z"}, {"inserted", at(d, start)},
                                                   {"odometer_in", odo}, {"slot", 0},
                                                   {"withdrawn", at(d, start + 665)},
                                                   {"odometer_out", odo + 350}}});
            day.set("changes", kv::List{change(0, "rest", false), change(start, "work"), change(start + 20, "drive"),
                                        change(start + 270, "rest"), change(start + 315, "drive"),
                                        change(start + 515, "avail"), change(start + 545, "drive"),
                                        change(start + 635, "work"), change(start + 665, "rest", false)});
        }
        days.push_back(std::move(day));
    }
    return kv::Record{
        {"generation", 2},
        {"vehicle", kv::Record{{"vin", "WDB00000000000001"}, {"registration", "CB1234AB"}, {"nation", 7}}},
        {"current_time", at(last + 1, 0)},
        {"downloadable_from", at(first, 0)},
        {"downloadable_to", at(last + 1, 0)},
        {"days", std::move(days)},
    };
}

// The summary of the unit download of days [first, last], as the host hands
// it to Merge; an empty record when it cannot be written or decoded.
inline kv::Record unitSummary(int first, int last) {
    std::vector<uint8_t> bytes;
    std::string err;
    if (!synth::writeVu(unitDescription(first, last), bytes, err)) return {};
    kv::Record raw;
    ddd::Log log(false);
    if (!ddd::decodeVu(bytes, raw, log)) return {};
    kv::Record s = kv::Normalize("vu", raw);
    s.set("parser_notes", kv::List{});
    s.set("file_name", "unit-" + std::to_string(first) + ".ddd");
    s.set("file_size", int64_t(bytes.size()));
    s.set("keys_loaded", false);
    return s;
}

}  // namespace cardperiod
