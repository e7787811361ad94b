// Second-generation transfers (TREP 0x21 to 0x25, and 0x31 to 0x35 of
// version 2): a sequence of record arrays closed by the signature array.
#pragma once

#include "decoder/json_out.h"
#include "decoder/vu_transfer.h"

namespace ddd::vu {

// Reads the transfer whose data start at r.pos() (just after 0x76 and the
// TREP) up to and including its signature array, and leaves r after it.
// Each array lands under its own key; unknown record types are skipped with
// a warning. Throws ReadError when the bytes run out.
// The transfer as an object with a "verified" flag (JsonOut::flagNextObject).
void readGen2Transfer(uint8_t trep, ByteReader& r, JsonOut& w, Log& log, Transfer& t);

}  // namespace ddd::vu
