// Second-generation record arrays: a 5-byte header (record type, record size,
// number of records) and the records. The layout of a record is chosen by
// its type and its declared size, so that units which send an older or newer
// layout (14-byte registration numbers, 222-byte calibration records, ...)
// are read by what they declare.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/byte_reader.h"
#include "decoder/json_out.h"

namespace ddd {

class Log;

namespace vu {

constexpr uint8_t kSignatureRecordType = 0x08;

struct ArrayHeader {
    uint8_t type = 0;
    uint16_t size = 0;
    uint16_t count = 0;
    size_t offset = 0;  // of the header in the download
};

ArrayHeader readArrayHeader(ByteReader& r);

// Decodes the records of one array whose bytes (count × size) follow in r;
// r moves past them in every case. An unknown record type or a size smaller
// than every known layout is skipped with a warning (key ""); a size larger
// than the known layout is read by its known part, with a warning.
// True when decodeArray reads arrays of this type and record size.
bool isReadableArray(uint8_t type, uint16_t size);

// The array's value {no_of_records, record_size, record_type, records} goes
// to w; the result is its output key, "" when the array was skipped.
std::string decodeArray(const ArrayHeader& h, ByteReader& r, JsonOut& w, Log& log);

}  // namespace vu
}  // namespace ddd
