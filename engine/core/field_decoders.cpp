/*
 * Decodes single raw fields into the texts and small records that the summary sections share.
 * Overloads taking a Value accept anything: a non-record gives the empty result, a record goes on
 * to the Record overload that does the work.
 */
#include "field_decoders.h"

#include <cstdio>

#include "common/instant.h"
#include "engine/core/numbers.h"
#include "engine/core/section_guard.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"

namespace kv {

// A number without a table entry falls back to its plain text, so an unknown code stays visible.
std::string lookup(const CodeTable& table, const Value& v) {
    if (auto n = toInt(v))
        if (const std::string_view* t = table.find(*n)) return std::string(*t);
    return pyStr(v);
}

std::string nation(const Value& v) {
    if (v.isNull()) return "";
    if (auto n = toInt(v)) {
        if (const std::string_view* t = nationTable().find(*n)) return std::string(*t);
        char buf[32];
        // Negating after adding one avoids overflow at the smallest 64-bit value; -1 gives
        // "0x-01".
        if (*n < 0)
            std::snprintf(buf, sizeof buf, "0x-%02llX", static_cast<unsigned long long>(-(*n + 1)) + 1ULL);
        else
            std::snprintf(buf, sizeof buf, "0x%02llX", static_cast<unsigned long long>(*n));
        return buf;
    }
    return pyStr(v);
}

// The generation sits beside "full_card_number", not inside it, so it is read from the outer
// record before descending. A blank number gives null whatever the other fields hold.
Value cardNo(const Record& outer) {
    Value generation = num(outer.at("generation"));
    const Record* r = &outer;
    if (const Value* full = outer.find("full_card_number")) {
        // A key that is present but null also ends up here and throws.
        r = full->record();
        if (!r) throw DataError("full_card_number is not an object");
    }
    std::string number = strip(r->at("card_number"));
    if (number.empty()) return Value();
    Record out;
    out.reserve(4);
    out.set("generation", std::move(generation));
    out.set("nation", nation(r->at("card_issuing_member_state")));
    out.set("number", std::move(number));
    out.set("type", lookup(equipmentTypeTable(), r->at("card_type")));
    return Value(std::move(out));
}

Value cardNo(const Value& r) {
    const Record* m = r.record();
    return m ? cardNo(*m) : Value();
}

std::string regID(const Record& r) {
    std::string number = strip(r.at("vehicle_registration_number"));
    if (number.empty()) return "";
    std::string n = nation(r.at("vehicle_registration_nation"));
    // A dash as the nation's sign counts as no nation, leaving the bare number.
    if (n.empty() || n == "—") return number;
    number.reserve(number.size() + n.size() + 3);
    number += " (";
    number += n;
    number += ')';
    return number;
}

std::string regID(const Value& r) {
    const Record* m = r.record();
    return m ? regID(*m) : "";
}

std::string holder(const Record& r) {
    std::string f = strip(r.at("holder_first_names"));
    std::string s = strip(r.at("holder_surname"));
    if (f.empty()) return s;
    if (s.empty()) return f;
    return f + " " + s;
}

std::string holder(const Value& r) {
    const Record* m = r.record();
    return m ? holder(*m) : "";
}

// Coordinates may be nested or lie directly in the record. A nested value that is no record gives
// null, where cardNo() would throw.
Value geo(const Record& outer) {
    const Record* r = &outer;
    if (const Value* g = outer.find("geo_coordinates")) {
        r = g->record();
        if (!r) return Value();
    }
    const Value& lat = r->at("latitude");
    const Value& lon = r->at("longitude");
    if (lat.isNull() || lon.isNull()) return Value();
    // Zero for both means no position; a single zero, such as latitude 0 with longitude 10, is
    // kept.
    if (!truthy(lat) && !truthy(lon)) return Value();
    Record out;
    out.reserve(2);
    out.set("lat", num(lat));
    out.set("lon", num(lon));
    return Value(std::move(out));
}

Value geo(const Value& r) {
    const Record* m = r.record();
    return m ? geo(*m) : Value();
}

bool isVerified(const Record& r) { return truthy(r.at("verified")); }
// Anything but a record counts as not verified.
bool isVerified(const Value& r) {
    const Record* m = r.record();
    return m && isVerified(*m);
}

}  // namespace kv
