// First-generation transfers (TREP 0x01 to 0x05): fixed structures with
// counted lists, closed by a 128-byte RSA signature. They carry no length;
// their end follows from reading them.
#pragma once

#include "decoder/json_out.h"
#include "decoder/vu_transfer.h"

namespace ddd::vu {

// Reads the transfer whose data start at r.pos() (just after 0x76 and the
// TREP) and leaves r after its signature. Fills the signed and signature
// ranges of t. Throws ReadError when the bytes run out.
// The transfer as an object with a "verified" flag (JsonOut::flagNextObject).
void readGen1Transfer(uint8_t trep, ByteReader& r, JsonOut& w, Log& log, Transfer& t);

}  // namespace ddd::vu
