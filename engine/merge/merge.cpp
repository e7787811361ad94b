// Merge: several downloads of one card or one vehicle unit joined into one
// summary over the union of their data, then analysed again.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis/analyze.h"
#include "engine/core/incomplete.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"
#include "engine/merge/merge_parts.h"
#include "engine/vu/vu_sections.h"

namespace kv {

namespace {

constexpr const char* kTooFew = "За обединяване са нужни поне 2 файла.";
constexpr const char* kDifferent =
    "Файловете са от различни карти / превозни средства — обединяват се само изтегляния на една и съща карта или "
    "едно и също МПС.";
// Used only when the files agree on kind and on an empty key; a file with a key next to one
// without it counts as different.
constexpr const char* kNoKey = "Липсва номер на картата / VIN — файловете не могат да бъдат обединени надеждно.";

// Keys rebuilt, recomputed or dropped rather than joined by union.
constexpr std::string_view kNotJoined[] = {
    "work_periods", "drivers",   "rest_report", "time_report", "place_coverage", "signatures", "days",      "warnings",
    "parser_notes", "file_name", "file_size",   "keys_loaded", "card_iw",        "merge",      "incomplete"};

// Keys the merge sets from all files after the base is built.
constexpr std::string_view kSetLater[] = {"days",      "warnings",    "parser_notes", "signatures", "file_name",
                                          "file_size", "keys_loaded", "merge",        "incomplete"};

// Keys the analysis at the end of the merge always writes anew (a unit's
// analysis also "drivers"): not worth copying from the newest file.
constexpr std::string_view kRedoneByAnalysis[] = {"work_periods", "rest_report", "time_report"};

// N is deduced from the array, so key tables of different lengths share this one search.
template <size_t N>
bool among(const std::string_view (&keys)[N], std::string_view key) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// ok keeps its default of false, so the caller sees a refusal with an empty summary.
MergeResult refuse(const char* text) {
    MergeResult r;
    r.error.message = text;
    return r;
}

// The refusal for files that do not all belong to one card or one unit.
const char* identityRefusal(const std::vector<Record>& summaries) {
    const MergeEntity first = mergeEntity(summaries.front());
    // Every file is held against the first. A mismatch is reported before a missing key, because
    // the emptiness of the first key speaks for all files only once they agree.
    for (const Record& s : summaries) {
        MergeEntity e = mergeEntity(s);
        if (e.kind != first.kind || e.key != first.key) return kDifferent;
    }
    return first.key.empty() ? kNoKey : nullptr;
}

// The files ordered by download moment, oldest first; equal moments keep
// their upload order.
std::vector<const Record*> byDownload(const std::vector<Record>& summaries) {
    // Each moment is worked out once, not at every comparison. The pointers lead into summaries,
    // which must outlive the returned vector.
    std::vector<std::pair<std::string, const Record*>> keyed;
    keyed.reserve(summaries.size());
    for (const Record& s : summaries) keyed.emplace_back(downloadMoment(s), &s);
    // Moments compare as text, so a file with an unknown moment (an empty text) comes first and
    // counts as the oldest.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Record*> files;
    files.reserve(keyed.size());
    for (auto& k : keyed) files.push_back(k.second);
    return files;
}

// One pointer per file, in file order, into the files themselves. A value that is not a list may
// be among them; unionList passes over it.
std::vector<const Value*> valuesOf(const std::vector<const Record*>& files, std::string_view key) {
    std::vector<const Value*> out;
    out.reserve(files.size());
    for (const Record* f : files) out.push_back(&f->at(key));
    return out;
}

// The newest file's keys: lists joined over all files, the lists inside
// "technical" likewise, everything else copied from the newest file. Keys
// set later from all files are left out here.
Record baseWithUnions(const std::vector<const Record*>& files) {
    // Needs at least one file; Merge has already refused fewer than two.
    const Record& newest = *files.back();
    const bool unit = str(newest.at("kind")) != "card";
    Record merged;
    for (const auto& [key, value] : newest) {
        // A card's "drivers", if it has any, is still copied; only a unit's analysis writes that
        // key anew.
        if (among(kSetLater, key) || among(kRedoneByAnalysis, key) || (unit && key == "drivers")) continue;
        // The newest file's own list is the reference that sets the sort direction. Lists named in
        // kNotJoined are copied as they are, and some of them, such as "card_iw", are replaced
        // later.
        if (value.isList() && !among(kNotJoined, key))
            merged.set(key, unionList(valuesOf(files, key), value));
        else
            merged.set(key, deepCopy(value));
    }
    // The loop above has already copied "technical" whole, so only its lists are overwritten here.
    // The keys come from the newest file: a list found only in an older one is not brought in.
    if (const Record* technical = newest.at("technical").record()) {
        Record& out = merged["technical"].asRecord();
        for (const auto& [key, value] : *technical) {
            if (!value.isList()) continue;
            std::vector<const Value*> lists;
            for (const Record* f : files) lists.push_back(&get(f->at("technical"), key));
            out.set(key, unionList(lists, value));
        }
    }
    return merged;
}

void mergeCardParts(Record& merged, const std::vector<const Record*>& files) {
    // The joined data begins with the oldest file, so the download before it is the one that
    // precedes the whole. If the files name February and March as their previous downloads, oldest
    // first, February is kept.
    if (Record* identity = merged["identity"].record()) identity->set("last_card_download", prevDownload(*files.front()));
    Record coverage = mergedPlaceCoverage(files);
    const List* places = merged.at("places").list();
    // mergedPlaceCoverage leaves the count null, since only the joined list shows how many
    // distinct places there are. It must therefore run after the lists are joined.
    coverage.set("count", int64_t(places ? places->size() : 0));
    merged.set("place_coverage", Value(std::move(coverage)));
}

void mergeUnitParts(Record& merged, const std::vector<const Record*>& files) {
    List sessions;
    // Sessions are gathered from the oldest file to the newest; elements that are not records are
    // dropped before dedupeIW and the sort.
    for (const Record* f : files)
        for (const Value& s : orList(f->at("card_iw")))
            if (s.isRecord()) sessions.push_back(s);
    List cardIW = dedupeIW(sessions);
    // Newest insertion first; a session without an insertion time sorts as an empty text and ends
    // up last.
    sortByStr(cardIW, [](const Record& r) { return pyStr0(r.at("inserted")); }, true);
    merged.set("card_iw", Value(std::move(cardIW)));
    // Removes the copy that the base may have taken over from the newest file.
    merged.erase("place_coverage");

    Record* overview = merged["overview"].record();
    if (!overview) return;
    overview->set("last_download_time", prevDownload(*files.front()));
    const std::string* earliest = nullptr;
    for (const Record* f : files) {
        // str returns a reference into the file or to a static empty text, so keeping its address
        // beyond this loop pass is valid.
        const std::string& from = str(get(f->at("overview"), "downloadable_from"));
        // Empty texts are passed over, as they would sort before every date and win the minimum.
        if (!from.empty() && (!earliest || from < *earliest)) earliest = &from;
    }
    if (earliest) overview->set("downloadable_from", *earliest);
}

Record fileRecord(const Record& file) {
    DataRange range = dataRange(file);
    // Without days both ends are stored as null, not as empty texts.
    const bool hasDays = !range.lo.empty();
    Record r;
    r.set("download", downloadMoment(file));
    r.set("from", hasDays ? Value(range.lo) : Value());
    r.set("name", file.at("file_name"));
    r.set("prev_download", prevDownload(file));
    r.set("to", hasDays ? Value(range.hi) : Value());
    return r;
}

// The distinct texts of one list key over the files, ascending; an element
// that is not a text counts as "".
Value textSet(const std::vector<const Record*>& files, std::string_view key) {
    // The set both removes duplicates and gives the ascending order.
    std::set<std::string> texts;
    for (const Record* f : files)
        for (const Value& e : orList(f->at(key))) texts.insert(str(e));
    List out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.emplace_back(t);
    return out;
}

void setTotals(Record& merged, const std::vector<const Record*>& files, const std::string& label) {
    int64_t checked = 0, verified = 0, size = 0;
    bool keys = true;
    for (const Record* f : files) {
        // Missing or non-integer tallies count as 0. The sums are not freed of overlaps: files
        // with 3 of 4 and 5 of 5 verified give 8 of 9.
        checked += toInt(get(f->at("signatures"), "checked")).value_or(0);
        verified += toInt(get(f->at("signatures"), "verified")).value_or(0);
        size += toInt(f->at("file_size")).value_or(0);
        // One file without its keys loaded makes the merged value false.
        keys = keys && truthy(f->at("keys_loaded"));
    }
    merged.set("signatures", Value(Record{{"checked", checked}, {"verified", verified}}));
    merged.set("file_name", "Обединени " + std::to_string(files.size()) + " файла — " + label);
    merged.set("file_size", size);
    merged.set("keys_loaded", keys);
}

}  // namespace

// Refusals come first, so the later steps can rely on two or more files of one kind and one key.
// The base is built next, the keys it left out are then set from all files, and the analysis runs
// over the result.
MergeResult Merge(const std::vector<Record>& summaries) {
    if (summaries.size() < 2) return refuse(kTooFew);
    if (const char* refusal = identityRefusal(summaries)) return refuse(refusal);

    const std::vector<const Record*> files = byDownload(summaries);
    Record merged = baseWithUnions(files);
    merged.set("days", mergeDays(files));
    // The kind was copied from the newest file and holds for all, since identityRefusal has
    // compared them.
    const bool card = str(merged.at("kind")) == "card";
    if (card)
        mergeCardParts(merged, files);
    else
        mergeUnitParts(merged, files);

    List fileRecords;
    for (const Record* f : files) fileRecords.emplace_back(fileRecord(*f));
    // The label comes from the newest file, so a changed name or registration shows in its latest
    // form.
    const std::string label = mergeEntity(*files.back()).label;
    merged.set("merge", Value(Record{{"files", Value(std::move(fileRecords))},
                                     {"gaps", coverageGaps(files)},
                                     {"label", label}}));
    merged.set("warnings", textSet(files, "warnings"));
    merged.set("parser_notes", textSet(files, "parser_notes"));
    // The key is left absent when there is nothing to report; the base did not copy the newest
    // file's own value.
    if (Value gaps = mergedIncompleteness(files); !gaps.isNull()) merged.set("incomplete", std::move(gaps));
    setTotals(merged, files, label);

    // The analysis comes last because it must see the joined days and lists; it also fills the
    // report keys that the base skipped.
    if (card)
        AnalyzeCard(merged);
    else
        AnalyzeVU(merged);
    MergeResult r;
    r.ok = true;
    r.summary = std::move(merged);
    return r;
}

}  // namespace kv
