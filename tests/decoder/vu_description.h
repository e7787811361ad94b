// A vehicle-unit description that fills every block the writer knows, for
// the round trip and the golden summaries. generation is JSON: 1, 2 or "2v2".
#pragma once

#include <string>

namespace vutest {

// Pastes the generation argument, unescaped, between two raw string literals, so a caller has to
// bring the quotes of "2v2" itself, while 1 and 2 go in bare. The rest of the text is the same for
// each generation, including blocks such as border crossings that a test expects in only one of
// them. Tests compare decoded values with literals from this text, so a changed value has to
// change there too. Some entries leave things out: the second card session has no withdrawal, the
// second day a null odometer, the fault no end and the event a null first card.
inline std::string fullUnitDescription(const char* generation) {
    return std::string(R"({"generation":)") + generation + R"(,
  "code_page": 5,
  "vehicle": {"vin": "WDB9634031L123456", "registration": "CA1234AB", "nation": 7},
  "current_time": "2024-03-06T08:00:00Z",
  "downloadable_from": "2024-01-01T00:00:00Z", "downloadable_to": "2024-03-06T07:59:00Z",
  "card_slots": 4,
  "last_download": {"time": "2024-03-01T08:00:00Z", "by": "Транс ЕООД",
                    "card": {"type": 4, "nation": 7, "number": "BG00000099999900", "generation": 2}},
  "company_locks": [{"in": "2023-06-01T09:00:00Z", "company": "Транс ЕООД", "address": "София",
                     "card": {"type": 4, "nation": 7, "number": "BG00000099999900"}}],
  "controls": [{"type": 192, "time": "2024-03-02T10:00:00Z", "begin": "2024-02-01T00:00:00Z",
                "end": "2024-03-02T10:00:00Z", "card": {"type": 3, "nation": 7, "number": "BG0000000777771"}}],
  "days": [
    {"date": "2024-03-04T23:59:59Z", "odometer": 412300,
     "card_iw": [{"surname": "Иванов", "first_names": "Иван", "slot": 1,
                  "card": {"type": 1, "nation": 7, "number": "BG00000012345600", "generation": 2},
                  "expiry": "2028-01-31T23:59:59Z", "inserted": "2024-03-04T06:00:00Z", "odometer_in": 412300,
                  "withdrawn": "2024-03-04T18:00:00Z", "odometer_out": 412860, "manual": 1,
                  "previous": {"registration": "CB9999XX", "nation": 7, "withdrawn": "2024-03-03T17:00:00Z"}},
                 {"surname": "Петров", "first_names": "Петър", "slot": 0,
                  "card": {"type": 1, "nation": 7, "number": "BG00000065432100"},
                  "inserted": "2024-03-04T19:00:00Z", "odometer_in": 412860}],
     "changes": [{"min": 0, "act": "rest", "card": false}, {"min": 0, "act": "rest", "slot": "codriver", "card": false},
                 {"min": 360, "act": "work", "slot": "codriver"}, {"min": 390, "act": "drive", "slot": "codriver", "team": true},
                 {"min": 1080, "act": "avail", "slot": "codriver", "card": false}],
     "places": [{"card": {"type": 1, "nation": 7, "number": "BG00000012345600"}, "time": "2024-03-04T06:00:00Z",
                 "type": 0, "country": 7, "region": 0, "odometer": 412300, "lat": 42.7, "lon": -8.25, "accuracy": 5}],
     "specific_conditions": [{"time": "2024-03-04T10:00:00Z", "type": 3}],
     "gnss": [{"time": "2024-03-04T09:00:00Z", "lat": -33.5, "lon": 23.3, "accuracy": 3, "odometer": 412500,
               "driver_card": {"type": 1, "nation": 7, "number": "BG00000012345600"}}],
     "border_crossings": [{"time": "2024-03-04T13:20:00Z", "left": 7, "entered": 41, "lat": 43.85, "lon": 25.95,
                           "odometer": 412700}],
     "loads": [{"time": "2024-03-04T06:10:00Z", "operation": 2, "lat": 42.7, "lon": 23.3, "odometer": 412301}]},
    {"date": "2024-03-05T23:59:59Z", "odometer": null, "changes": [{"min": 0, "act": "rest", "card": false}]}],
  "events": [{"type": 5, "purpose": 2, "begin": "2024-03-04T06:30:00Z", "end": "2024-03-04T06:31:00Z", "similar": 3,
              "cards": [null, {"type": 1, "nation": 7, "number": "BG00000012345600"}]}],
  "faults": [{"type": 53, "purpose": 1, "begin": "2024-03-04T07:00:00Z"}],
  "overspeed_control": {"last_control": "2024-03-01T08:00:00Z", "count": 2},
  "overspeed_events": [{"begin": "2024-03-04T12:00:00Z", "end": "2024-03-04T12:02:00Z", "max": 97, "avg": 93,
                        "similar": 1, "card": {"type": 1, "nation": 7, "number": "BG00000012345600"}}],
  "time_adjustments": [{"old": "2024-02-01T10:00:00Z", "new": "2024-02-01T10:02:00Z", "workshop": "Тахо Сервиз",
                        "address": "Пловдив", "card": {"type": 2, "nation": 7, "number": "BG00000077777700"}}],
  "speed": [{"begin": "2024-03-04T06:30:00Z", "speeds": [0, 5, 10, 15, 20, 25, 30, 35, 40, 45]},
            {"begin": "2024-03-04T06:31:00Z", "speeds": [90]}],
  "technical": {"manufacturer": "Demo Tachographs", "address": "Sofia", "part_number": "DT-2024", "serial": 4711,
                "software": [48, 49, 48, 50], "installed": "2023-05-20T10:00:00Z",
                "manufactured": "2023-05-01T00:00:00Z", "approval": "e1-84", "ability": 1, "map_version": "N21-20220901",
                "sensor": {"serial": 815, "approval": "e1-85", "paired": "2023-06-01T08:00:00Z"},
                "calibrations": [{"purpose": 3, "workshop": "Тахо Сервиз", "address": "Пловдив",
                                  "card": {"type": 2, "nation": 7, "number": "BG00000077777700"},
                                  "vin": "WDB9634031L123456", "registration": "CA1234AB", "nation": 7,
                                  "w": 8000, "k": 8001, "l": 3200, "tyre": "315/70R22.5", "speed": 90,
                                  "old_odometer": 400000, "new_odometer": 400001, "next": "2025-06-01T08:00:00Z",
                                  "country": 7}],
                "cards": [{"card": {"type": 1, "nation": 7, "number": "BG00000012345600"}, "serial": 99,
                           "structure": [1, 0]}],
                "its_consents": [{"card": {"type": 1, "nation": 7, "number": "BG00000012345600"}, "consent": 1}],
                "power_interruptions": [{"begin": "2024-03-04T02:00:00Z", "end": "2024-03-04T02:10:00Z"}]}})";
}

}  // namespace vutest
