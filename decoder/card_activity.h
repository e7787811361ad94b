// The driver activity EF: two pointers and a cyclic buffer of daily records.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/byte_reader.h"
#include "decoder/json_out.h"

namespace ddd {

class Log;

// One ActivityChangeInfo word as its output record
// {card_present, driver, minutes, team, work_type}.
void putActivityChange(JsonOut& w, uint16_t word);

// Write the EF body (pointer to the oldest day, pointer to the newest record,
// the ring). Days are walked back from the newest record through wrap-around
// to the oldest one and listed newest first. A broken chain ends the walk with
// a warning (the days read so far are kept); a pointer outside the ring throws
// CardError, an EF shorter than its header throws ReadError.
// Once past its pointers the EF writes its days at JsonOut::spillPoint()s.
void decodeDriverActivity(const uint8_t* data, size_t size, size_t fileOffset, JsonOut& w, Log& log);

// False when decodeDriverActivity throws CardError for the EF: a pointer
// outside the ring.
bool driverActivityPointersInside(const uint8_t* data, size_t size);

}  // namespace ddd
