#include "common/instant.h"
#include "engine/card/card_sections.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/segments.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kv {

namespace {

Record cardDay(Instant date, const Record& daily, bool verified) {
    DaySegments segs = daySegments(orList(daily.at("activity_change_info")), false);
    Record day;
    day.reserve(6);
    day.set("date", dateISO(date));
    day.set("distance", num(daily.at("activity_day_distance")));
    day.set("presence_counter", num(daily.at("activity_daily_presence_counter")));
    day.set("segments", std::move(segs.segments));
    day.set("totals", std::move(segs.totals));
    day.set("verified", verified);
    return day;
}

// The minute of the last day at which its last activity is known to have
// still been running: the card's last download when it lies on that day,
// else none (0), as nothing the card holds proves the activity went on.
int64_t lastDayEnd(const Record& raw, const std::string& lastDate) {
    const Record& download = orRecord(pick(raw, "last_card_download").value());
    const auto at = parseTS(download.at("last_card_download"));
    if (!at || dateISO(*at) != lastDate) return 0;
    return mins(dayStart(*at), *at);
}

// The activity running when the file was made ends where the file stops
// proving it, not at midnight.
void endLastDay(List& days, const Record& raw) {
    if (days.empty()) return;
    const std::string lastDate = str(orRecord(days.back()).at("date"));
    const int64_t end = lastDayEnd(raw, lastDate);
    for (Value& v : days)
        if (Record* day = v.record(); day && str(day->at("date")) == lastDate) endDayAt(*day, end, false);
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
        const Record& d = orRecord(v);
        auto date = parseTS(d.at("activity_record_date"));
        if (!date) continue;
        days.emplace_back(cardDay(*date, d, verified));
    }
    sortByStr(days, byTime("date"));
    endLastDay(days, raw);
    return days;
}

}  // namespace kv
