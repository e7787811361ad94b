// Builds day records (date + segments in minutes of the UTC day) from a
// compact text, so that timeline tests read like timelines:
//
//   TimelineBuilder tl("2024-03-04");          // the Monday of week 0
//   tl.add("Mon 06:00 drive 4:30, rest 0:45, work 1:00, gap 2:00, rest 11:00");
//   tl.add("w1 Tue 08:00 drive 2:00 team");     // week 1, a team segment
//   tl.add("Mon 05:00 drive 9:00", "codriver"); // the co-driver slot
//
// Items are separated by commas. An item may begin with a position
// ("[wN] Day HH:MM" relative to the anchor Monday, UTC) that moves the
// cursor; the time skipped has no record. "gap H:MM" skips time too. An
// activity item is "drive|work|avail|rest H:MM" followed by optional flags
// "team" and "nocard". Segments are cut at UTC midnight into their days.
#pragma once

#include <cctype>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/instant.h"
#include "common/json.h"
#include "common/value.h"
#include "engine/analysis/timeline.h"

namespace kv {
// Values print as JSON in test failure messages.
inline void PrintTo(const Value& v, std::ostream* os) { *os << toJSON(v); }
}  // namespace kv

namespace kvtest {

class TimelineBuilder {
public:
    explicit TimelineBuilder(const std::string& mondayDate) {
        auto t = kv::parseTS(mondayDate);
        if (!t || kv::weekday(*t) != 1) throw std::invalid_argument("anchor must be a Monday: " + mondayDate);
        monday_ = *t;
        cursor_ = monday_;
    }

    // The instant of a position text "[wN] Day HH:MM".
    kv::Instant at(const std::string& pos) const {
        std::istringstream in(pos);
        std::string tok;
        in >> tok;
        int week = 0;
        if (tok.size() > 1 && tok[0] == 'w') {
            week = std::stoi(tok.substr(1));
            in >> tok;
        }
        static const std::vector<std::string> names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        int day = -1;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == tok) day = int(i);
        if (day < 0) throw std::invalid_argument("bad day in position: " + pos);
        std::string hm;
        in >> hm;
        return monday_ + kv::minute(int64_t(week * 7 + day) * 1440 + minutesOf(hm));
    }
    std::string iso(const std::string& pos) const { return kv::iso(at(pos)); }

    TimelineBuilder& add(const std::string& text, const std::string& slot = "driver") {
        std::stringstream items(text);
        std::string item;
        while (std::getline(items, item, ',')) addItem(item, slot);
        return *this;
    }

    // The day records, ascending by date.
    kv::List days() const {
        kv::List out;
        for (const auto& [date, segs] : days_) {
            kv::Record d;
            d.set("date", date);
            d.set("segments", segs);
            out.push_back(std::move(d));
        }
        return out;
    }

    kv::Instant cursor() const { return cursor_; }

private:
    kv::Instant monday_;
    kv::Instant cursor_;
    std::map<std::string, kv::List> days_;

    static int64_t minutesOf(const std::string& hm) {
        auto colon = hm.find(':');
        if (colon == std::string::npos) throw std::invalid_argument("bad H:MM: " + hm);
        return std::stoll(hm.substr(0, colon)) * 60 + std::stoll(hm.substr(colon + 1));
    }

    static bool isPosition(const std::string& w) {
        const bool dayName = w.size() == 3 && std::isupper(static_cast<unsigned char>(w[0]));
        const bool weekNo = w.size() > 1 && w[0] == 'w' && std::isdigit(static_cast<unsigned char>(w[1]));
        return dayName || weekNo;
    }

    void addItem(const std::string& item, const std::string& slot) {
        std::vector<std::string> words;
        std::istringstream in(item);
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty()) return;
        size_t i = 0;
        // A position: optional week, a day name and a time.
        if (isPosition(words[0])) {
            size_t n = words[0][0] == 'w' ? 3 : 2;
            std::string pos;
            for (size_t k = 0; k < n; ++k) pos += words.at(k) + " ";
            cursor_ = at(pos);
            i = n;
        }
        if (i >= words.size()) return;
        const std::string type = words.at(i);
        const int64_t len = minutesOf(words.at(i + 1));
        bool team = false, card = true;
        for (size_t k = i + 2; k < words.size(); ++k) {
            if (words[k] == "team") team = true;
            else if (words[k] == "nocard") card = false;
            else throw std::invalid_argument("bad flag: " + words[k]);
        }
        if (type == "gap") {
            cursor_ = cursor_ + kv::minute(len);
            return;
        }
        if (type != "drive" && type != "work" && type != "avail" && type != "rest")
            throw std::invalid_argument("bad activity: " + type);
        emit(slot, type, len, team, card);
    }

    void emit(const std::string& slot, const std::string& type, int64_t len, bool team, bool card) {
        kv::Instant st = cursor_;
        const kv::Instant en = cursor_ + kv::minute(len);
        while (st < en) {
            const kv::Instant day = kv::dayStart(st);
            const kv::Instant next = day + kv::minute(1440);
            const kv::Instant stop = en < next ? en : next;
            kv::Record seg;
            seg.set("slot", slot);
            seg.set("start", kv::mins(day, st));
            seg.set("end", kv::mins(day, stop));
            seg.set("minutes", kv::mins(st, stop));
            seg.set("type", type);
            seg.set("team", team);
            seg.set("card", card);
            days_[kv::dateISO(day)].push_back(std::move(seg));
            st = stop;
        }
        cursor_ = en;
    }
};

// Pointers to the records of a list, as the analysis takes them.
inline kv::DayList dayList(const kv::List& days) {
    kv::DayList out;
    for (const kv::Value& d : days)
        if (const kv::Record* r = d.record()) out.push_back(r);
    return out;
}

// The same days read as the analysis reads them.
inline kv::Days typedDays(const kv::List& days) { return kv::readDays(dayList(days)); }

}  // namespace kvtest
