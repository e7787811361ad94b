#include "engine/card/card_sections.h"
#include "engine/core/segments.h"
#include "engine/util.h"

namespace kv {

namespace {

Record cardDay(Instant date, const Record& daily, bool verified) {
    List segs = segments(orList(daily.at("activity_change_info")), false);
    Record day;
    day.reserve(6);
    day.set("date", dateISO(date));
    day.set("distance", num(daily.at("activity_day_distance")));
    day.set("presence_counter", num(daily.at("activity_daily_presence_counter")));
    Record t = totals(segs, Slot::Driver);
    day.set("segments", std::move(segs));
    day.set("totals", std::move(t));
    day.set("verified", verified);
    return day;
}

}  // namespace

List cardDays(const Record& raw) {
    Picked block = pick(raw, "card_driver_activity");
    const Record* b = block.value().record();
    if (!b) return {};
    const bool verified = isVerified(*b);
    const List& daily = orList(b->at("decoded_activity_daily_records"));
    List days;
    days.reserve(daily.size());
    for (const auto& v : daily) {
        const Record& d = orMap(v);
        auto date = parseTS(d.at("activity_record_date"));
        if (!date) continue;
        days.emplace_back(cardDay(*date, d, verified));
    }
    sortByStr(days, byTime("date"));
    return days;
}

}  // namespace kv
