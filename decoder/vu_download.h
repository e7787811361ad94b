// Reading a whole vehicle-unit download: the sequence of transfers, each
// introduced by 0x76 and its TREP, into the output object (one key per kind
// of transfer; overviews as objects, the other kinds as lists in file order).
#pragma once

#include <vector>

#include "decoder/vu_transfer.h"

namespace ddd::vu {

// Returns false, with an "error" line, when the input is not a unit download
// or is truncated. A damaged transfer followed by readable ones is left out
// with a "warn" line. When transfers is set it receives the byte ranges of
// every transfer that was decoded, in file order.
bool readVuDownload(const Bytes& in, kv::Record& out, Log& log, std::vector<Transfer>* transfers = nullptr);

}  // namespace ddd::vu
