// Small decoders of raw fields shared by the normalizers: code table texts,
// country signs, card numbers, registrations, holder names, positions and
// the signature check result.
#pragma once

#include <string>

#include "common/value.h"
#include "engine/core/tables.h"

namespace kv {

// The table's text for toInt(v), else pyStr(v).
std::string lookup(const CodeTable& table, const Value& v);
// Country sign: "" for null, the sign of a known code, "0x%02X" for another
// code, pyStr(v) for a non-number.
std::string nation(const Value& v);
// {number, nation, type, generation} of a card-number record, or null.
// Throws DataError when "full_card_number" is present but not a record.
Value cardNo(const Value& r);
Value cardNo(const Record& r);
// "NUMBER (NATION)", the bare number without nation, "" when blank.
std::string regID(const Value& r);
std::string regID(const Record& r);
// First names and surname joined with a space.
std::string holder(const Value& r);
std::string holder(const Record& r);
// {lat, lon} or null.
Value geo(const Value& r);
Value geo(const Record& r);
// The decoder's signature check result of a block.
bool isVerified(const Value& r);
bool isVerified(const Record& r);

}  // namespace kv
