// Reading a whole vehicle-unit download: the sequence of transfers, each
// introduced by 0x76 and its TREP, into the output object (one key per kind
// of transfer; overviews as objects, the other kinds as lists in file order).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "decoder/decode.h"
#include "decoder/json_out.h"
#include "decoder/left_out.h"
#include "decoder/vu_transfer.h"

namespace kv {
class Record;
}

namespace ddd::vu {

// One transfer read: where it lies, its JSON text, and where its "verified"
// flag's "false" starts in that text (npos when it has none).
struct ReadTransfer {
    Transfer t;
    std::string json;
    size_t flag = JsonOut::npos;
};

// Reads the sound transfers in file order. Returns false, with an "error"
// line, when the input is not a unit download or is truncated. A damaged
// transfer followed by readable ones is left out with a "warn" line; it, and
// a last one cut short by the end of the file, go to lost.
bool readVuTransfers(const Bytes& in, std::vector<ReadTransfer>& out, std::vector<LeftOut>& lost, Log& log);

// The output object of the transfers: their keys in order, the transfers of
// each list kind in file order, each flag set by verdicts[i] when given, and
// what was lost (left_out.h) when anything was. The transfers' texts are used up.
std::string writeVuOutput(std::vector<ReadTransfer>& transfers, const std::vector<std::optional<bool>>& verdicts,
                          const std::vector<LeftOut>& lost = {});
// The same handed to sink in parts (decode.h).
void writeVuOutput(std::vector<ReadTransfer>& transfers, const std::vector<std::optional<bool>>& verdicts,
                   const std::vector<LeftOut>& lost, const JsonSink& sink);

// readVuTransfers and writeVuOutput with every flag false; when transfers is
// set it receives the byte ranges of every transfer that was decoded, in file
// order.
bool readVuDownload(const Bytes& in, std::string& json, Log& log, std::vector<Transfer>* transfers = nullptr);
// The same, parsed into a Record (dddreader_value).
bool readVuDownload(const Bytes& in, kv::Record& out, Log& log, std::vector<Transfer>* transfers = nullptr);

}  // namespace ddd::vu
