/*
 * Flattens a card's identification, licence, download, current-use and application blocks into one
 * identity record. Only the identification block is required; fields of the other blocks are
 * filled from whatever is there. Most texts go through the shared field decoders, most dates are
 * copied as decoded, and the birth date is put together here from its parts.
 */
#include <cstdio>

#include "engine/card/card_sections.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

// A missing or zero year means no birth date and gives null. Day 5, month 3, year 1980 gives
// "05.03.1980"; day and month are not range-checked.
Value birthDate(const Record& bd) {
    if (!truthy(bd.at("year"))) return Value();
    // Three 64-bit numbers of at most 20 characters, two dots and the terminator need 63 bytes, so
    // no value is cut off.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld.%02lld.%lld", static_cast<long long>(iget(bd, "day")),
                  static_cast<long long>(iget(bd, "month")), static_cast<long long>(iget(bd, "year")));
    return Value(buf);
}

}  // namespace

Value cardIdentity(const Record& raw) {
    Picked block = pick(raw, "card_identification_and_driver_card_holder_identification");
    if (!block) return Value();
    const Record& b = orRecord(block.value());
    const Record& ci = orRecord(b.at("card_identification"));
    const Record& dh = orRecord(b.at("driver_card_holder_identification"));
    const Record& name = orRecord(dh.at("card_holder_name"));

    // Kept as a pick result, not just a record, because the licence nation below must tell an
    // absent block from an empty one.
    Picked licence = pick(raw, "card_driving_licence_information");
    const Record& lic = orRecord(licence.value());
    const Record& download = orRecord(pick(raw, "last_card_download").value());
    const Record& use = orRecord(pick(raw, "card_current_use").value());
    const Record& app = orRecord(pick(raw, "driver_card_application_identification").value());

    Record id;
    id.reserve(20);
    id.set("birth_date", birthDate(orRecord(dh.at("card_holder_birth_date"))));
    id.set("card_authority", ci.at("card_issuing_authority_name"));
    id.set("card_expiry_date", ci.at("card_expiry_date"));
    id.set("card_issue_date", ci.at("card_issue_date"));
    id.set("card_nation", nation(ci.at("card_issuing_member_state")));
    id.set("card_number", strip(ci.at("card_number")));
    id.set("card_structure_version", bytesStr(app.at("card_structure_version")));
    id.set("card_validity_begin", ci.at("card_validity_begin"));
    id.set("current_use_time", use.at("session_open_time"));
    id.set("current_use_vehicle", regID(use.at("session_open_vehicle")));
    id.set("first_names", strip(name.at("holder_first_names")));
    id.set("language", num(dh.at("card_holder_preferred_language")));
    id.set("last_card_download", download.at("last_card_download"));
    id.set("licence_authority", lic.at("driving_licence_issuing_authority"));
    // nation() turns null into "", so the block itself is tested: no licence block gives null, a
    // block without a nation gives "".
    id.set("licence_nation", licence ? Value(nation(lic.at("driving_licence_issuing_nation"))) : Value());
    id.set("licence_number", lic.at("driving_licence_number"));
    id.set("name", holder(name));
    id.set("surname", strip(name.at("holder_surname")));
    // Reflects the identification block alone, not the licence or the other blocks read above.
    id.set("verified", isVerified(block.value()));
    return Value(std::move(id));
}

}  // namespace kv
