// Synthetic vehicle-unit downloads, built from a compact JSON description,
// for tests, benchmarks and the demo file.
//
// Description (every key optional):
//   "generation": 1, 2 or "2v2"   transfers 01..05, 21..25 or 00 + 31..35 (speed 24)
//   "interface_version": [1, 1]    TREP 00 bytes (written for "2v2" only)
//   "code_page": 1                 code page of names and addresses
//   "registration_size": 14|15     Gen2 overview registration record (default 14 for 2, 15 for "2v2")
//   "calibration_size": 222|252    Gen2 calibration record (default 222 for 2, 252 for "2v2")
//   "vehicle": {"vin","registration","nation"}
//   "current_time", "downloadable_from", "downloadable_to", "card_slots" (CardSlotsStatus byte)
//   "last_download": {"time","card","by"}
//   "company_locks": [{"in","out","company","address","card"}]
//   "controls": [{"type","time","card","begin","end"}]
//   "days": [{"date":"2024-03-04","odometer":12345,
//             "card_iw":[{"surname","first_names","card","expiry","inserted","odometer_in","slot":0|1,
//                         "withdrawn","odometer_out","previous":{"registration","nation","withdrawn",
//                         "generation"},"manual":0|1}],
//             "changes":[{"min":0,"act":"rest"|"avail"|"work"|"drive","slot":"driver"|"codriver",
//                         "team":false,"card":true}],
//             "places":[{"card","time","type","country","region","odometer","lat","lon","accuracy",
//                        "gnss_time","auth"}],
//             "specific_conditions":[{"time","type"}],
//             "gnss":[{"time","driver_card","codriver_card","lat","lon","accuracy","odometer","auth"}],  (Gen2)
//             "border_crossings":[{"time","driver_card","codriver_card","left","entered","lat","lon",
//                                  "accuracy","odometer","auth"}],                                      (2v2)
//             "loads":[{"time","operation","driver_card","codriver_card","lat","lon","odometer"}]}]       (2v2)
//   "events": [{"type","purpose","begin","end","cards":[driver begin, codriver begin, driver end,
//               codriver end],"similar"}]
//   "faults": [{"type","purpose","begin","end","cards":[...]}]
//   "overspeed_control": {"last_control","first_since","count"}
//   "overspeed_events": [{"type","purpose","begin","end","max","avg","card","similar"}]
//   "time_adjustments": [{"old","new","workshop","address","card"}]
//   "speed": [{"begin","speeds":[60 numbers]}]        one detailed-speed transfer when present
//   "technical": {"manufacturer","address","part_number","serial","software":[4],"installed",
//                 "manufactured","approval","ability","map_version",
//                 "sensor":{"serial","approval","paired"},
//                 "gnss_coupled":[{"serial","approval","coupled"}],
//                 "calibrations":[{"purpose","workshop","address","card","card_expiry","vin",
//                                  "registration","nation","w","k","l","tyre","speed","old_odometer",
//                                  "new_odometer","old_time","new_time","next","country","country_time",
//                                  "load_type"}],
//                 "cards":[{"card","serial","structure":[2]}], "its_consents":[{"card","consent"}],
//                 "power_interruptions":[{"begin","end","purpose","similar"}]}
// A card is {"type":1,"nation":7,"number":"BG00000012345600","generation":2}; an absent card is
// written FF-filled. Instants are "YYYY-MM-DDTHH:MM:SSZ" texts (or numbers of seconds); an absent
// instant is written as 0, an absent odometer FF-filled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/value.h"

namespace synth {

// Build the download; false with err set when the description is unusable.
bool writeVu(const kv::Value& description, std::vector<uint8_t>& out, std::string& err);

// The description of a realistic fortnight of a second-generation (v2) unit
// with two drivers.
kv::Value demoVuDescription();

}  // namespace synth
