// Who a download belongs to, when it was made and what days it covers.
#include <string>

#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/merge/merge_parts.h"

namespace kv {

namespace {

// The first n characters (UTF-8 code points) of s.
std::string firstChars(const std::string& s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. With n = 13 the cut
        // falls just before the byte that starts the 14th character, so no character is split.
        const bool continuation = (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
        if (!continuation && chars++ == n) return s.substr(0, i);
    }
    return s;
}

bool isCard(const Record& summary) { return str(summary.at("kind")) == "card"; }

// The last day in list order, not the greatest date.
const Record* lastDay(const Record& summary) {
    auto days = daysOf(summary);
    return days.empty() ? nullptr : days.back();
}

}  // namespace

MergeEntity mergeEntity(const Record& summary) {
    MergeEntity e;
    if (isCard(summary)) {
        const Value& identity = summary.at("identity");
        const std::string& number = str(get(identity, "card_number"));
        const std::string& name = str(get(identity, "name"));
        e.kind = "card";
        // Card downloads whose numbers differ only after the 13th character share a key and can be
        // merged.
        e.key = firstChars(number, 13);
        e.label = (name.empty() ? std::string("Водач") : name) + " · карта " + number;
        return e;
    }
    const Value& overview = summary.at("overview");
    e.kind = "vu";
    // An empty VIN falls through to the registration; with neither, the key is empty and Merge
    // refuses the files.
    e.key = str(or_(get(overview, "vin"), get(overview, "registration"), Value("")));
    e.label = str(get(overview, "registration")) + " · VIN " + str(get(overview, "vin"));
    return e;
}

std::string downloadMoment(const Record& summary) {
    if (isCard(summary)) {
        const Record* day = lastDay(summary);
        // The moment has only day precision for a card: two downloads with the same last day tie
        // and keep their upload order.
        return day ? str(day->at("date")) + "T23:59:59Z" : std::string();
    }
    return str(get(summary.at("overview"), "current_time"));
}

DataRange dataRange(const Record& summary) {
    // Takes the ends of the list without sorting, so the range is right only when the days are
    // ascending.
    auto days = daysOf(summary);
    if (days.empty()) return {};
    return {str(days.front()->at("date")), str(days.back()->at("date"))};
}

Value prevDownload(const Record& summary) {
    if (isCard(summary)) return get(summary.at("identity"), "last_card_download");
    return get(summary.at("overview"), "last_download_time");
}

}  // namespace kv
