// The decoder's output as a Record, for the tests and benchmarks that look
// into it: the JSON text parsed back (so every number is a double, as the
// host reads the output). dddparser itself does not link this.
#include "common/json.h"
#include "decoder/decode.h"
#include "decoder/vu_download.h"

namespace ddd {

namespace {

bool parsed(bool ok, const std::string& json, kv::Record& out) {
    if (!ok) return false;
    kv::Value v;
    if (!kv::parseJSON(json, v) || !v.isRecord()) return false;
    out = std::move(v.asRecord());
    return true;
}

}  // namespace

bool decodeCard(const std::vector<uint8_t>& in, kv::Record& out, Log& log, const sig::RootKeys& keys) {
    std::string json;
    const bool ok = decodeCard(in, json, log, keys);
    return parsed(ok, json, out);
}

bool decodeVu(const std::vector<uint8_t>& in, kv::Record& out, Log& log, const sig::RootKeys& keys) {
    std::string json;
    const bool ok = decodeVu(in, json, log, keys);
    return parsed(ok, json, out);
}

bool vu::readVuDownload(const Bytes& in, kv::Record& out, Log& log, std::vector<Transfer>* transfers) {
    std::string json;
    const bool ok = readVuDownload(in, json, log, transfers);
    return parsed(ok, json, out);
}

}  // namespace ddd
