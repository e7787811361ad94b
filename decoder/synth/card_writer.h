// Synthetic driver-card downloads, built from a compact JSON description, for
// tests, end-to-end runs and the demo file.
//
// Description (every key optional):
//   "generation": 1, 2 or "2v2"   (2 and "2v2" also carry the first-generation application)
//   "via_vu": true                 prefix the file with 76 06 (card downloaded through a unit)
//   "signatures": false            leave out the signature TLVs (default: dummy signatures)
//   "code_page": 1                 code page of names and addresses (1..16, 80, 85)
//   "card":   {"number","nation","authority","issue","validity_begin","expiry"}
//   "holder": {"surname","first_names","birth_date":"1980-03-05","language"}
//   "licence":{"number","nation","authority"}
//   "days": [{"date":"2024-03-04","distance":120,"slot":"driver","team":false,
//             "changes":[{"min":0,"act":"rest"},{"min":360,"act":"drive","card":true,"slot":..,"team":..}]}]
//             act: "rest"|"avail"|"work"|"drive"; card false = card not inserted
//   "ring_size": 13776, "ring_start": 0   activity buffer size and where the oldest day is written
//   "capacities": {"events","faults","vehicles","places","gnss","conditions","units","borders",
//                  "loads","load_types"}   records each file holds (events and faults: per type),
//                  in both applications; default the usual full sizes
//   "vehicles": [{"registration","nation","first_use","last_use","odometer_begin","odometer_end","vin","counter"}]
//   "places":   [{"time","type","country","region","odometer","lat","lon","accuracy","gnss_time","auth"}]
//   "events"/"faults": [{"type","begin","end","registration","nation"}]
//   "specific_conditions": [{"time","type"}]
//   "control": {"type","time","card_type","card_nation","card_number","registration","nation","begin","end"}
//   "current_use": {"time","registration","nation"}
//   "last_download": "2024-03-18T10:00:00Z"
//   "vehicle_units": [{"time","manufacturer","device","software":[4 numbers]}]      (Gen2)
//   "gnss": [{"time","lat","lon","accuracy","odometer","auth"}]                    (Gen2)
//   "border_crossings": [{"time","left","entered","lat","lon","odometer"}]         (Gen2 v2)
//   "loads": [{"time","operation","lat","lon","odometer"}]                         (Gen2 v2)
//   "load_types": [{"time","type"}]                                                (Gen2 v2)
// Instants are "YYYY-MM-DDTHH:MM:SSZ" texts (or numbers of seconds); lists of
// records are given oldest first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/value.h"

namespace synth {

// Build the download; false with err set when the description is unusable.
bool writeCard(const kv::Value& description, std::vector<uint8_t>& out, std::string& err);

// The description of a realistic fortnight of a second-generation card.
kv::Value demoCardDescription();

}  // namespace synth
