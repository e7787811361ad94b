// Decoders of the driver-card EFs: each turns the bytes of one EF into its
// output block (the fields of the data dictionary under their JSON names).
#pragma once

#include <string>

#include "decoder/card_files.h"
#include "decoder/json_out.h"

namespace ddd {

class Log;

enum class BlockKind { Data, Certificate };

// Output key of an EF: "card_driver_activity_1", "card_vehicle_units_used",
// "card_certificate", ...; empty when the EF has no block in that generation.
std::string cardBlockKey(uint16_t fid, int generation);
BlockKind cardBlockKind(uint16_t fid);

// Write one data EF as its block. Throws ReadError when the EF is too short or
// its size does not fit its records, CardError when the file cannot be
// trusted at all; what was written of the block is then to be cut out.
// A flag key (e.g. "verified") is written among the block's keys as false
// (JsonOut::flagNextObject), or with flagValue.
void decodeCardBlock(const CardEf& ef, JsonOut& w, Log& log, const char* flag = nullptr, bool flagValue = false);

// Whether decodeCardBlock throws CardError for the EF (the whole download is
// then unreadable), known before it is read.
bool cardBlockFailsDownload(const CardEf& ef);

// The signature block written beside a data block: {"signature": ...} as a
// list of numbers (first generation) or Base64 text (second generation).
void signatureBlock(const CardEf& ef, JsonOut& w);

}  // namespace ddd
