// The driver activity EF: two pointers and a cyclic buffer of daily records.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/byte_reader.h"
#include "common/value.h"

namespace ddd {

class Log;

// One ActivityChangeInfo word as its output record
// {driver, team, card_present, work_type, minutes}.
kv::Value activityChange(uint16_t word);

// Decode the EF body (pointer to the oldest day, pointer to the newest record,
// the ring). Days are walked back from the newest record through wrap-around
// to the oldest one and listed newest first. A broken chain ends the walk with
// a warning (the days read so far are kept); a pointer outside the ring throws
// CardError, an EF shorter than its header throws ReadError.
kv::Record decodeDriverActivity(const uint8_t* data, size_t size, size_t fileOffset, Log& log);

}  // namespace ddd
