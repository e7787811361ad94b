// Data-dictionary primitives shared by the card and the vehicle-unit readers:
// each reads one dictionary type from a ByteReader (throwing ReadError when
// the bytes run out) into a small value that put() writes in the output form
// of the decoder's JSON.
//
//   TimeReal                  -> "2024-03-04T06:15:00Z", null for 0 and 0xFFFFFFFF
//   Datef (BCD yyyymmdd)      -> {"day","month","year"}
//   BCD counters              -> integer, null when not decimal
//   Name / Address / VRN      -> UTF-8 text from the code page in the first byte
//   IA5String                 -> trimmed ASCII text
//   NationNumeric etc.        -> integer
//   byte strings              -> list of integers, or Base64 text
#pragma once

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "decoder/byte_reader.h"
#include "decoder/json_out.h"

namespace ddd {

class Log;

namespace dd {

// ---- instants and dates ----
// Seconds since 1970-01-01 as RFC 3339 UTC text ("YYYY-MM-DDTHH:MM:SSZ").
std::string rfc3339(uint32_t seconds);
// TimeReal (4 bytes): text, or null for 0 and 0xFFFFFFFF.
struct Time {
    uint32_t seconds = 0;
    bool isNull() const { return seconds == 0 || seconds == 0xFFFFFFFFu; }
};
inline Time timeReal(ByteReader& r) { return Time{r.u32()}; }
void put(JsonOut& w, Time t);
// Datef (4 BCD bytes yyyy mm dd) -> {"day","month","year"}; undecodable digits read as 0.
struct Date {
    int year = 0, month = 0, day = 0;
};
Date datef(ByteReader& r);
void put(JsonOut& w, const Date& d);

// ---- numbers ----
// BCD string of n bytes as an integer; one trailing 0xF nibble is dropped.
// Null when a nibble is not a decimal digit (logged as a warning when log is set).
std::optional<int64_t> bcdNumber(ByteReader& r, size_t n, Log* log = nullptr);
// 3-byte odometer in km; null when FF-filled.
std::optional<int64_t> odometer(ByteReader& r);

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
// A list of integers, one a byte; it points into the input.
struct ByteList {
    const uint8_t* p = nullptr;
    size_t n = 0;
};
ByteList byteList(ByteReader& r, size_t n);
inline ByteList byteList(const uint8_t* p, size_t n) { return {p, n}; }
void put(JsonOut& w, ByteList b);
std::string base64(const uint8_t* p, size_t n);
inline std::string base64(const Bytes& b) { return base64(b.data(), b.size()); }
// Certificates: Base64 text, null when empty or every byte is 00 or FF.
std::optional<std::string> certificate(const uint8_t* p, size_t n);

// ---- composite types ----
// VehicleRegistrationIdentification (15): {vehicle_registration_nation, vehicle_registration_number}.
struct VehicleRegistration {
    int nation = 0;
    std::string number;
};
VehicleRegistration vehicleRegistration(ByteReader& r, Log* log = nullptr);
void put(JsonOut& w, const VehicleRegistration& v);
// FullCardNumber (18): {card_issuing_member_state, card_number, card_type}.
struct FullCardNumber {
    int type = 0, state = 0;
    std::string number;
};
FullCardNumber fullCardNumber(ByteReader& r);
void put(JsonOut& w, const FullCardNumber& c);
// FullCardNumberAndGeneration (19): {full_card_number, generation}.
struct FullCardNumberAndGeneration {
    FullCardNumber card;
    int generation = 0;
};
FullCardNumberAndGeneration fullCardNumberAndGeneration(ByteReader& r);
void put(JsonOut& w, const FullCardNumberAndGeneration& c);
// ExtendedSerialNumber (8): {manufacturer_code, month_year{month,year}, serial_number, type}.
struct ExtendedSerialNumber {
    int64_t serial = 0;
    int month = 0, year = 0, type = 0, manufacturer = 0;
};
ExtendedSerialNumber extendedSerialNumber(ByteReader& r, Log* log = nullptr);
void put(JsonOut& w, const ExtendedSerialNumber& s);
// GeoCoordinates (6): {latitude, longitude} in decimal degrees; 0, 0 when unknown.
struct GeoCoordinates {
    double latitude = 0, longitude = 0;
};
GeoCoordinates geoCoordinates(ByteReader& r);
void put(JsonOut& w, const GeoCoordinates& g);
// GNSSPlaceRecord (11): {geo_coordinates, gnss_accuracy, time_stamp}; the
// GNSSPlaceAuthRecord (12) adds authentication_status.
struct GnssPlaceRecord {
    Time time;
    int accuracy = 0;
    GeoCoordinates geo;
    std::optional<int> authentication;  // set in the Auth record
};
GnssPlaceRecord gnssPlaceRecord(ByteReader& r);
GnssPlaceRecord gnssPlaceAuthRecord(ByteReader& r);
void put(JsonOut& w, const GnssPlaceRecord& g);

// Raw GeoCoordinates value (signed ±DDMM.M × 10) to decimal degrees.
double geoDegrees(int32_t raw);

}  // namespace dd
}  // namespace ddd
