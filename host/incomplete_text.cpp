/*
 * Turns the summary's record of what a download lacks into one Bulgarian line, and tells
 * separately whether the activities are among the missing sections. The line is built from up to
 * five parts in a fixed order, each left out when it has nothing to say. Section identifiers are
 * translated through one table, while days and file names are shown as they are.
 */
#include "incomplete_text.h"

#include <map>

#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kvhost {

namespace {

// Built once, on first use. The words carry the definite article because they follow "липсват: "
// in a sentence.
const std::map<std::string, const char*>& sectionWords() {
    static const std::map<std::string, const char*> words = {
        {"identity", "идентификацията"},
        {"activities", "дейностите"},
        {"vehicles", "превозните средства"},
        {"places", "местата"},
        {"events", "събитията"},
        {"faults", "неизправностите"},
        {"controls", "контролите"},
        {"specific_conditions", "специфичните условия"},
        {"gnss", "GNSS позициите"},
        {"borders", "граничните преминавания"},
        {"loads", "товаренията и разтоварванията"},
        {"overview", "обзорът на устройството"},
        {"technical", "техническите данни"},
        {"speed", "подробната скорост"},
        {"signatures", "данните за проверка на подписите"},
        {"other", "други данни"},
    };
    return words;
}

// An identifier without an entry in the table is shown untranslated rather than dropped, so a new
// section still appears in the text.
std::string joined(const kv::Value& list) {
    std::string out;
    for (const kv::Value& v : kv::orList(list)) {
        auto it = sectionWords().find(kv::str(v));
        if (!out.empty()) out += ", ";
        out += it == sectionWords().end() ? kv::str(v) : it->second;
    }
    return out;
}

}  // namespace

// Looks at "missing" only: activities listed under "partly" do not count.
bool activitiesMissing(const kv::Record& summary) {
    for (const kv::Value& s : kv::orList(kv::get(summary.at("incomplete"), "missing")))
        if (kv::str(s) == "activities") return true;
    return false;
}

std::string incompleteText(const kv::Record& summary) {
    const kv::Record* inc = summary.at("incomplete").record();
    if (!inc) return "";
    std::string out;
    // Puts "; " between parts and skips empty ones, so no separator stands at the start or the
    // end.
    auto add = [&out](const std::string& part) {
        if (part.empty()) return;
        if (!out.empty()) out += "; ";
        out += part;
    };
    if (kv::truthy(inc->at("cut"))) add("файлът е прекъснат преди края си");
    if (const std::string m = joined(inc->at("missing")); !m.empty()) add("липсват: " + m);
    if (const std::string p = joined(inc->at("partly")); !p.empty()) add("частично липсват: " + p);
    std::string days;
    // The separator is chosen before the append, while days is still empty for the first entry.
    for (const kv::Value& d : kv::orList(inc->at("days"))) days += (days.empty() ? "" : ", ") + kv::str(d);
    if (!days.empty()) add("липсващи дни: " + days);
    std::string files;
    for (const kv::Value& f : kv::orList(inc->at("files"))) files += (files.empty() ? "" : ", ") + kv::str(f);
    if (!files.empty()) add("непълни файлове: " + files);
    // The record's presence alone marks the download as incomplete, so a general sentence stands
    // in when no part applied; an empty answer would read as complete.
    return out.empty() ? "изтеглянето е непълно" : out;
}

}  // namespace kvhost
