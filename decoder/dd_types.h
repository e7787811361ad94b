// Data-dictionary primitives shared by the card and the vehicle-unit readers:
// each reads one dictionary type from a ByteReader (throwing ReadError when
// the bytes run out) and returns it in the output form of the decoder's JSON.
//
//   TimeReal                  -> "2024-03-04T06:15:00Z", null for 0 and 0xFFFFFFFF
//   Datef (BCD yyyymmdd)      -> {"year","month","day"}
//   BCD counters              -> integer, null when not decimal
//   Name / Address / VRN      -> UTF-8 text from the code page in the first byte
//   IA5String                 -> trimmed ASCII text
//   NationNumeric etc.        -> integer
//   byte strings              -> list of integers, or Base64 text
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "decoder/byte_reader.h"
#include "common/value.h"

namespace ddd {

class Log;

namespace dd {

// ---- instants and dates ----
// Seconds since 1970-01-01 as RFC 3339 UTC text ("YYYY-MM-DDTHH:MM:SSZ").
std::string rfc3339(uint32_t seconds);
// TimeReal (4 bytes): text, or null for 0 and 0xFFFFFFFF.
kv::Value timeReal(ByteReader& r);
kv::Value timeRealValue(uint32_t seconds);
// Datef (4 BCD bytes yyyy mm dd) -> {"year","month","day"}; undecodable digits read as 0.
kv::Value datef(ByteReader& r);

// ---- numbers ----
// BCD string of n bytes as an integer; one trailing 0xF nibble is dropped.
// Null when a nibble is not a decimal digit (logged as a warning when log is set).
kv::Value bcdNumber(ByteReader& r, size_t n, Log* log = nullptr);
// 3-byte odometer in km; null when FF-filled.
kv::Value odometer(ByteReader& r);
// NationNumeric, RegionNumeric and other one-byte codes.
inline kv::Value code8(ByteReader& r) { return kv::Value(int(r.u8())); }

// ---- text ----
// Decode bytes of the given code page to UTF-8 (unknown pages read as Latin-1).
std::string decodeCodePage(int codePage, std::string_view bytes);
// Name, Address, VehicleRegistrationNumber: one code-page byte then n-1 text
// bytes. Trimmed; "" when the text bytes are all 00/FF or the code page is 255.
// An unsupported code page is read as ISO 8859-1 with a warning.
std::string codePageText(ByteReader& r, size_t n, Log* log = nullptr);
// IA5String of n bytes: trimmed of spaces and NULs; "" when all 00/FF; bytes
// outside 7-bit ASCII become U+FFFD.
std::string ia5(ByteReader& r, size_t n);

// ---- byte strings ----
kv::Value byteList(ByteReader& r, size_t n);
kv::Value byteList(const uint8_t* p, size_t n);
std::string base64(const uint8_t* p, size_t n);
inline std::string base64(const Bytes& b) { return base64(b.data(), b.size()); }
// Certificates: Base64 text, null when empty or every byte is 00 or FF.
kv::Value certificate(const uint8_t* p, size_t n);

// ---- composite types ----
// VehicleRegistrationIdentification (15): {vehicle_registration_nation, vehicle_registration_number}.
kv::Value vehicleRegistration(ByteReader& r, Log* log = nullptr);
// FullCardNumber (18): {card_type, card_issuing_member_state, card_number}.
kv::Value fullCardNumber(ByteReader& r);
// FullCardNumberAndGeneration (19): {full_card_number, generation}.
kv::Value fullCardNumberAndGeneration(ByteReader& r);
// ExtendedSerialNumber (8): {serial_number, month_year{month,year}, type, manufacturer_code}.
kv::Value extendedSerialNumber(ByteReader& r, Log* log = nullptr);
// GeoCoordinates (6): {latitude, longitude} in decimal degrees; 0, 0 when unknown.
kv::Value geoCoordinates(ByteReader& r);
// GNSSPlaceRecord (11): {time_stamp, gnss_accuracy, geo_coordinates}.
kv::Value gnssPlaceRecord(ByteReader& r);
// GNSSPlaceAuthRecord (12): GNSSPlaceRecord fields + authentication_status.
kv::Value gnssPlaceAuthRecord(ByteReader& r);

// Raw GeoCoordinates value (signed ±DDMM.M × 10) to decimal degrees.
double geoDegrees(int32_t raw);

}  // namespace dd
}  // namespace ddd
