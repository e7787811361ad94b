// A driver-card description that fills every file the writer knows, for the
// round trip and the golden summaries.
#pragma once

#include "common/value.h"
#include "test_util.h"

namespace cardtest {

// The round-trip test asserts literals from this text, so a changed value or reordered entry has
// to change there too. The first day's distance of 310 matches the first vehicle's odometer, 1310
// minus 1000. The second vehicle has no last use or end odometer, and both are expected back as
// null. The second place lies south and west, which covers negative coordinates. Changes without
// "card" or "slot" read back as card present and driver slot. No "generation" is given here, so a
// caller that needs a certain one adds it.
inline const char* const kFullCardDescription = R"({
  "code_page": 5,
  "card": {"number": "BG00000012345600", "nation": 7, "authority": "ИААА",
           "issue": "2023-05-10T09:00:00Z", "validity_begin": "2023-05-10T00:00:00Z",
           "expiry": "2028-05-09T23:59:59Z"},
  "holder": {"surname": "ИВАНОВ", "first_names": "ГЕОРГИ", "birth_date": "1980-03-05", "language": "bg"},
  "licence": {"number": "300123456", "nation": 7, "authority": "МВР"},
  "last_download": "2024-03-06T10:00:00Z",
  "current_use": {"time": "2024-03-06T05:00:00Z", "registration": "CB1234AB", "nation": 7},
  "days": [
    {"date": "2024-03-04", "distance": 310, "changes": [
       {"min": 0, "act": "rest", "card": false}, {"min": 360, "act": "work"},
       {"min": 380, "act": "drive"}, {"min": 650, "act": "rest"}, {"min": 695, "act": "drive", "team": true},
       {"min": 900, "act": "avail", "slot": "codriver"}, {"min": 960, "act": "rest", "card": false}]},
    {"date": "2024-03-05", "distance": 0, "changes": [{"min": 0, "act": "rest", "card": false}]}
  ],
  "vehicles": [
    {"registration": "CB1234AB", "nation": 7, "first_use": "2024-03-04T06:00:00Z", "last_use": "2024-03-04T16:00:00Z",
     "odometer_begin": 1000, "odometer_end": 1310, "vin": "WDB9634031L123456", "counter": 41},
    {"registration": "PB5678KT", "nation": 7, "first_use": "2024-03-06T05:00:00Z", "odometer_begin": 2000}
  ],
  "places": [
    {"time": "2024-03-04T06:00:00Z", "type": 0, "country": 7, "odometer": 1000, "lat": 42.7, "lon": 23.3, "accuracy": 2},
    {"time": "2024-03-04T16:00:00Z", "type": 1, "country": 41, "odometer": 1310, "lat": -33.5, "lon": -70.65}
  ],
  "events": [{"type": 5, "begin": "2024-03-04T07:00:00Z", "end": "2024-03-04T07:02:00Z", "registration": "CB1234AB", "nation": 7}],
  "faults": [{"type": 53, "begin": "2024-03-04T08:00:00Z", "end": "2024-03-04T08:30:00Z", "registration": "CB1234AB", "nation": 7}],
  "specific_conditions": [{"time": "2024-03-04T12:00:00Z", "type": 3}],
  "control": {"type": 128, "time": "2024-03-04T11:00:00Z", "card_type": 3, "card_nation": 7,
              "card_number": "BG0000000K000101", "registration": "CB1234AB", "nation": 7,
              "begin": "2024-02-01T00:00:00Z", "end": "2024-03-04T11:00:00Z"},
  "vehicle_units": [{"time": "2024-03-04T06:00:00Z", "manufacturer": 161, "device": 1, "software": [52, 46, 48, 49]}],
  "gnss": [{"time": "2024-03-04T09:00:00Z", "lat": 42.15, "lon": 24.75, "accuracy": 3, "odometer": 1150}],
  "border_crossings": [{"time": "2024-03-04T15:00:00Z", "left": 7, "entered": 41, "lat": 43.9, "lon": 25.95, "odometer": 1290}],
  "loads": [{"time": "2024-03-04T06:10:00Z", "operation": 1, "lat": 42.7, "lon": 23.3, "odometer": 1000}],
  "load_types": [{"time": "2024-03-04T06:05:00Z", "type": 1}]
})";

// Parses the text afresh on each call, so setting the generation on one result leaves the next one
// unaffected. The parameter is a kv::Value because the round trip passes both numbers (1 and 2)
// and the text "2v2".
inline kv::Value fullCardDescription(const kv::Value& generation) {
    kv::Value d = ddtest::json(kFullCardDescription);
    d.asRecord().set("generation", generation);
    return d;
}

}  // namespace cardtest
