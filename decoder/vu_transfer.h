// One transfer of a vehicle-unit download: the bytes from its 0x76 and TREP
// to the end of its signature, and where the signed data and the signature
// lie, so that the signature can be checked later against the raw bytes.
// Offsets are into the whole download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "decoder/byte_reader.h"

namespace ddd {

class Log;

namespace vu {

// Transfer response parameters (TREP) of the download protocol.
enum Trep : uint8_t {
    kInterfaceVersion = 0x00,
    kOverview1 = 0x01, kActivities1 = 0x02, kEventsFaults1 = 0x03, kDetailedSpeed1 = 0x04, kTechnical1 = 0x05,
    kCardDownload = 0x06,
    kOverview2 = 0x21, kActivities2 = 0x22, kEventsFaults2 = 0x23, kDetailedSpeed2 = 0x24, kTechnical2 = 0x25,
    kOverview2v2 = 0x31, kActivities2v2 = 0x32, kEventsFaults2v2 = 0x33, kTechnical2v2 = 0x35,
};

// A TREP this reader can decode.
bool isKnownTrep(uint8_t trep);
// Output key of a TREP's blocks ("vu_overview_1", ...); "" when unknown.
const char* trepKey(uint8_t trep);
// Overviews and the interface version are single objects; the others lists.
bool isListTrep(uint8_t trep);

struct Transfer {
    uint8_t trep = 0;
    size_t offset = 0;          // the 0x76 byte
    size_t end = 0;             // one past the last byte of the transfer
    size_t signedBegin = 0;     // data covered by the signature
    size_t signedEnd = 0;
    size_t signatureBegin = 0;  // the signature bytes themselves (empty when none)
    size_t signatureEnd = 0;
};

// A transfer whose content does not fit its layout (as opposed to running
// out of bytes, which the ByteReader reports as ReadError).
class TransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string hex2(unsigned v);

}  // namespace vu
}  // namespace ddd
