// A vehicle unit's summary built from its timeline and card insertions, for
// the per-card tests of unit downloads:
//
//   VuUnit u;
//   u.tl.add("Mon 06:00 drive 4:00");
//   u.card("BG1", "Mon 05:50", "Mon 10:10").place("BG1", "Mon 05:55", true);
//   analyse(u.summary());
#pragma once

#include <string>

#include "common/value.h"
#include "timeline_builder.h"

namespace kvtest {

inline const char* const kDriver = "Шофьор";
inline const char* const kCodriver = "Помощник";

struct VuUnit {
    TimelineBuilder tl{"2024-03-04"};
    kv::List iw, places;
    // Card fields every insertion carries besides the number.
    kv::Record cardFields;
    // The holder's name when a test gives none; "" names it "Driver <number>".
    std::string defaultName;

    // An insertion record; withdrawn "" means none recorded.
    VuUnit& card(const std::string& number, const std::string& inserted, const std::string& withdrawn,
                 const char* slot = kDriver, const std::string& name = "") {
        kv::Record id = cardFields;
        id.set("number", number);
        kv::Record r;
        r.set("card", std::move(id));
        r.set("inserted", tl.iso(inserted));
        r.set("withdrawn", withdrawn.empty() ? kv::Value() : kv::Value(tl.iso(withdrawn)));
        r.set("slot", slot);
        r.set("name", !name.empty() ? name : !defaultName.empty() ? defaultName : "Driver " + number);
        iw.insert(iw.begin(), kv::Value(std::move(r)));  // the summary keeps them newest first
        return *this;
    }
    // A place where a working day of the card began or ended.
    VuUnit& place(const std::string& number, const std::string& time, bool begin) {
        places.insert(places.begin(), kv::Value(kv::Record{{"card", kv::Record{{"number", number}}},
                                                           {"time", tl.iso(time)},
                                                           {"is_begin", begin},
                                                           {"country", "BG"}}));
        return *this;
    }
    kv::Record summary() const {
        kv::Record s;
        s.set("days", tl.days());
        s.set("card_iw", iw);
        s.set("places", places);
        return s;
    }
};

}  // namespace kvtest
