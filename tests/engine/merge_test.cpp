// Merging summaries of several downloads, on small hand-written summaries:
// refusals, order, days, list unions, gaps, place coverage and the merge
// record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"
#include "engine/merge/merge_parts.h"
#include "text_join.h"

using namespace kv;

namespace {

// The refusal texts are compared whole, so the tests check which reason was given, not merely that
// the merge failed.
const char* const kTooFew = "За обединяване са нужни поне 2 файла.";
const char* const kDifferent =
    "Файловете са от различни карти / превозни средства — обединяват се само изтегляния на една и съща карта или "
    "едно и също МПС.";
const char* const kNoKey = "Липсва номер на картата / VIN — файловете не могат да бъдат обединени надеждно.";

// Text that does not parse, or parses to something other than an object, gives an empty record; a
// parse error also fails the test and names the offset.
Record rec(const std::string& json) {
    Value v;
    JsonError err;
    EXPECT_TRUE(parseJSON(json, v, &err)) << err.message << " at " << err.offset << " in " << json;
    return v.isRecord() ? v.asRecord() : Record{};
}

// Day records {date, distance: marker} for the dates, in order.
std::string daysJSON(std::initializer_list<const char*> dates, int marker = 0) {
    // The marker is stored as the day's distance, so a merged day tells which file it was taken
    // from. Just the dates given become days: "2024-03-01" and "2024-03-10" make two records, not
    // ten.
    std::string out = "[";
    for (const char* d : dates) {
        if (out.size() > 1) out += ',';
        out += R"({"date":")" + std::string(d) + R"(","distance":)" + std::to_string(marker) + "}";
    }
    return out + "]";
}

// A card summary of card number `number` with the given days and extra keys.
Record card(const std::string& number, const std::string& days, const std::string& extra = "") {
    // extra is raw JSON, one or more members without a leading comma, and lands beside kind,
    // identity and days.
    return rec(R"({"kind":"card","identity":{"card_number":")" + number +
               R"(","name":"Иван Петров"},"days":)" + days + (extra.empty() ? "" : "," + extra) + "}");
}

// A unit summary with the given overview fields.
Record unit(const std::string& overview, const std::string& extra = "") {
    return rec(R"({"kind":"vu","overview":{)" + overview + "}" + (extra.empty() ? "" : "," + extra) + "}");
}

Record merged(const std::vector<Record>& in) {
    // For cases that must merge: a refusal fails the test, and the summary is returned all the
    // same.
    MergeResult r = Merge(in);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.summary;
}

// One key of every element of a list, joined with ",".
std::string column(const Value& list, const char* key) {
    std::string out;
    for (const auto& e : orList(list)) {
        if (!out.empty()) out += ',';
        // pyStr() writes numbers as well as texts, so the numeric n of the calibrations comes out
        // as "1,2,3".
        out += pyStr(get(e, key));
    }
    return out;
}

}  // namespace

// A card is known by the first 13 characters of its number: BG00000012345001 and BG00000012345099
// share BG00000012345 and merge, while BG00000012341 and BG00000012342 differ in the 13th and do
// not. Characters count, not bytes: the two Cyrillic letters of БГ1234567890A take two bytes each,
// so a cut at 13 bytes would end before the 0 and take the numbers ending in A and B for one card.
TEST(Merge, RefusalsAndIdentity) {
    const std::string d1 = daysJSON({"2024-03-01"}), d2 = daysJSON({"2024-03-02"});
    // A unit is known by its VIN, and by its registration when the VIN is missing or empty. So
    // VIN1 with registrations A and B merges, but VIN1 against a file that has just registration R
    // is refused, even though both show R. All files must share one key: a third that differs
    // refuses the whole merge.
    struct Case {
        const char* name;
        std::vector<Record> files;
        const char* refusal;  // nullptr: merges
    } cases[] = {
        {"no files", {}, kTooFew},
        {"one valid file", {card("BG0000001234500", d1)}, kTooFew},
        {"same card", {card("BG0000001234500", d1), card("BG0000001234500", d2)}, nullptr},
        {"card numbers agree in 13 characters",
         {card("BG00000012345001", d1), card("BG00000012345099", d2)}, nullptr},
        {"card numbers differ in the 13th character",
         {card("BG00000012341", d1), card("BG00000012342", d2)}, kDifferent},
        {"13 characters, not 13 bytes", {card("БГ1234567890A", d1), card("БГ1234567890B", d2)}, kDifferent},
        {"long non-ASCII numbers agree in 13 characters",
         {card("БГ1234567890AX", d1), card("БГ1234567890AY", d2)}, nullptr},
        {"different cards", {card("BG0000001234500", d1), card("BG0000009999900", d2)}, kDifferent},
        {"card and unit", {card("BG0000001234500", d1), unit(R"("vin":"BG0000001234500")")}, kDifferent},
        {"two cards without numbers", {card("", d1), card("", d2)}, kNoKey},
        {"card without identity", {rec(R"({"kind":"card"})"), rec(R"({"kind":"card"})")}, kNoKey},
        {"same VIN", {unit(R"("vin":"VIN1","registration":"A")"), unit(R"("vin":"VIN1","registration":"B")")},
         nullptr},
        {"different vehicles", {unit(R"("vin":"VIN1")"), unit(R"("vin":"VIN2")")}, kDifferent},
        {"no VIN, same registration", {unit(R"j("vin":"","registration":"CA1234AB (BG)")j"),
                                       unit(R"j("registration":"CA1234AB (BG)")j")},
         nullptr},
        {"VIN in one, registration only in the other",
         {unit(R"("vin":"VIN1","registration":"R")"), unit(R"("registration":"R")")}, kDifferent},
        {"neither VIN nor registration", {unit(R"("vin":"")"), unit("")}, kNoKey},
        {"a kind other than card counts as a unit", {rec(R"({"overview":{"vin":"V"}})"), unit(R"("vin":"V")")},
         nullptr},
        {"third of three files differs",
         {card("BG0000001234500", d1), card("BG0000001234500", d2), card("BG0000009934500", d2)}, kDifferent},
    };
    for (const auto& c : cases) {
        MergeResult r = Merge(c.files);
        if (c.refusal) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.error.message, c.refusal) << c.name;
        } else {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error.message;
        }
    }
}

TEST(Merge, UploadOrderDoesNotMatter) {
    // A card's download moment is the end of its last day, here 10, 20 and 31 March, so the merge
    // can recover the order of the downloads from any upload order. The first two files share 10
    // March, where a wrong order could show in the marker.
    std::vector<Record> files = {
        card("BG0000001234500", daysJSON({"2024-03-01", "2024-03-10"}, 1),
             R"("file_name":"a.ddd","places":[{"time":"2024-03-05T06:00:00Z"},{"time":"2024-03-01T06:00:00Z"}])"),
        card("BG0000001234500", daysJSON({"2024-03-10", "2024-03-20"}, 2),
             R"("file_name":"b.ddd","places":[{"time":"2024-03-15T06:00:00Z"},{"time":"2024-03-10T06:00:00Z"}])"),
        card("BG0000001234500", daysJSON({"2024-03-25", "2024-03-31"}, 3), R"("file_name":"c.ddd")"),
    };
    const std::string oldestFirst = toJSON(Value(merged(files)));
    std::vector<Record> reversed(files.rbegin(), files.rend());
    EXPECT_EQ(toJSON(Value(merged(reversed))), oldestFirst);
    std::vector<Record> shuffled = {files[1], files[2], files[0]};
    EXPECT_EQ(toJSON(Value(merged(shuffled))), oldestFirst);
    // The file list runs from the oldest download to the newest.
    EXPECT_EQ(column(get(merged(reversed), "merge", "files"), "name"), "a.ddd,b.ddd,c.ddd");
}

TEST(Merge, DownloadsWithTheSameMomentKeepUploadOrder) {
    // Both units were read at the same instant; the second upload is the
    // newest and gives the base.
    Record a = unit(R"("vin":"V","current_time":"2024-03-20T10:00:00Z","registration":"FIRST")");
    Record b = unit(R"("vin":"V","current_time":"2024-03-20T10:00:00Z","registration":"SECOND")");
    // Ordering by moment must leave ties as uploaded, which needs a stable sort: the last uploaded
    // counts as newest and its registration is kept.
    EXPECT_EQ(get(merged({a, b}), "overview", "registration"), Value("SECOND"));
    EXPECT_EQ(get(merged({b, a}), "overview", "registration"), Value("FIRST"));
}

// A date held by several downloads is taken from the later one, except where that one may hold it
// in part. Its first day yields to an earlier download: 10 March stays 1 when the files hold 8-11
// and 10-11. Its last day yields to an earlier whole day: 9 March stays 1 against a file with 7
// and 9. If the earlier file itself ended on that date, the later one wins in both situations, as
// on 11 March in the first case and 10 March in the second.
TEST(Merge, SameDayInSeveralDownloads) {
    struct Case {
        const char* name;
        std::vector<std::string> days;  // one day list per file, oldest download first
        const char* want;               // date:marker of the merged days
    } cases[] = {
        {"first day of the later download yields to the earlier one",
         {daysJSON({"2024-03-08", "2024-03-09", "2024-03-10", "2024-03-11"}, 1),
          daysJSON({"2024-03-10", "2024-03-11"}, 2)},
         "2024-03-08:1,2024-03-09:1,2024-03-10:1,2024-03-11:2"},
        {"the last day of the earlier download, cut at its download, yields to the later one",
         {daysJSON({"2024-03-08", "2024-03-09", "2024-03-10"}, 1), daysJSON({"2024-03-10", "2024-03-11"}, 2)},
         "2024-03-08:1,2024-03-09:1,2024-03-10:2,2024-03-11:2"},
        {"a later download's last day never replaces a whole day",
         {daysJSON({"2024-03-08", "2024-03-09", "2024-03-10"}, 1), daysJSON({"2024-03-07", "2024-03-09"}, 2)},
         "2024-03-07:2,2024-03-08:1,2024-03-09:1,2024-03-10:1"},
        {"a later day of the later download wins",
         {daysJSON({"2024-03-08", "2024-03-09", "2024-03-10"}, 1),
          daysJSON({"2024-03-09", "2024-03-10", "2024-03-11"}, 2)},
         "2024-03-08:1,2024-03-09:1,2024-03-10:2,2024-03-11:2"},
        {"first day kept when no earlier download has it",
         {daysJSON({"2024-03-01", "2024-03-02"}, 1), daysJSON({"2024-03-05", "2024-03-06"}, 2)},
         "2024-03-01:1,2024-03-02:1,2024-03-05:2,2024-03-06:2"},
        {"three downloads of one day",
         {daysJSON({"2024-03-01", "2024-03-05"}, 1), daysJSON({"2024-03-02", "2024-03-05"}, 2),
          daysJSON({"2024-03-05", "2024-03-06"}, 3)},
         "2024-03-01:1,2024-03-02:2,2024-03-05:3,2024-03-06:3"},
        {"a date twice inside one download: the later record",
         {daysJSON({"2024-03-01"}, 1), R"([{"date":"2024-03-02","distance":2},{"date":"2024-03-03","distance":2},
                                        {"date":"2024-03-03","distance":22}])"},
         "2024-03-01:1,2024-03-02:2,2024-03-03:22"},
        {"days out of order come out ascending",
         {daysJSON({"2024-03-09", "2024-03-02"}, 1), daysJSON({"2024-03-12", "2024-03-01"}, 2)},
         "2024-03-01:2,2024-03-02:1,2024-03-09:1,2024-03-12:2"},
    };
    for (const auto& c : cases) {
        std::vector<Record> files;
        // Months from April on give the files rising current_time values, so the list order is the
        // download order. The one-digit month has room for six files.
        for (size_t i = 0; i < c.days.size(); ++i)
            files.push_back(unit(R"("vin":"V","current_time":"2024-0)" + std::to_string(i + 4) + R"(-01T00:00:00Z")",
                                 R"("days":)" + c.days[i]));
        Record m = merged(files);
        std::string got;
        for (const auto& d : orList(m.at("days"))) {
            if (!got.empty()) got += ',';
            got += str(get(d, "date")) + ":" + pyStr(get(d, "distance"));
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(Merge, ListsJoinedWithoutRepeatsInTheNewestFilesOrder) {
    const std::string days = daysJSON({"2024-03-01"});
    const char* p1 = R"({"time":"2024-03-01T06:00:00Z","country":"BG"})";
    const char* p2 = R"({"country":"BG","time":"2024-03-05T06:00:00Z"})";  // key order does not matter
    const char* p3 = R"({"time":"2024-03-09T06:00:00Z","country":"RO"})";
    auto places = [](std::initializer_list<const char*> ps) {
        std::string out = R"("places":[)";
        for (const char* p : ps) out += std::string(out.back() == '[' ? "" : ",") + p;
        return out + "]";
    };
    // Three downloads, each newest first, all holding p2.
    Record a = card("BG0000001234500", daysJSON({"2024-03-01"}), places({p2, p1}));
    Record b = card("BG0000001234500", daysJSON({"2024-03-05"}), places({p2}));
    Record c = card("BG0000001234500", daysJSON({"2024-03-09"}), places({p3, p2}));
    // Five entries go in and three come out: p2 is in each file and kept once. The newest file
    // lists its places newest first, and the joined list follows that direction.
    Record m = merged({a, b, c});
    EXPECT_EQ(column(m.at("places"), "time"), "2024-03-09T06:00:00Z,2024-03-05T06:00:00Z,2024-03-01T06:00:00Z");
    // The count is that of the joined list, not a sum over the files.
    EXPECT_EQ(m.at("place_coverage").asRecord().at("count"), Value(3));

    // The newest file's list is the reference: its first time against its last sets the direction,
    // so 4, 2 gives 4,3,2,1. One element or equal ends mean ascending. Elements are taken from the
    // oldest file on, so ties give a,b,c,d with the older file's a and b in front.
    struct Case {
        const char* name;
        // One sort key serves the whole list and comes from the first element taken: an older
        // record with just begin makes it begin, and the newer file's 1 and 3 then ascend, where
        // its time values 9 and 0 would have meant descending. Without any time key the elements
        // keep the order of first appearance, b,a,c, and repeats still drop out.
        std::string older, newer;  // extra keys of the older and the newer download
        const char* key;
        const char* want;  // column "t" of the merged list; "-" when the key must be absent
        // An empty column name means the elements are texts themselves and are read without a key.
        const char* col = "t";
    } cases[] = {
        {"ascending reference stays ascending", R"("x":[{"time":"3","t":"3"},{"time":"1","t":"1"}])",
         R"("x":[{"time":"2","t":"2"},{"time":"4","t":"4"}])", "x", "1,2,3,4"},
        {"descending reference gives descending", R"("x":[{"time":"1","t":"1"},{"time":"3","t":"3"}])",
         R"("x":[{"time":"4","t":"4"},{"time":"2","t":"2"}])", "x", "4,3,2,1"},
        {"one-element reference gives ascending", R"("x":[{"time":"3","t":"3"},{"time":"1","t":"1"}])",
         R"("x":[{"time":"2","t":"2"}])", "x", "1,2,3"},
        {"equal ends of the reference give ascending, ties keep order",
         R"("x":[{"time":"1","t":"a"},{"time":"1","t":"b"}])", R"("x":[{"time":"1","t":"c"},{"time":"1","t":"d"}])",
         "x", "a,b,c,d"},
        {"the key is the first taken element's first time key", R"("x":[{"begin":"2","t":"2"}])",
         R"("x":[{"time":"9","begin":"1","t":"1"},{"time":"0","begin":"3","t":"3"}])", "x", "1,2,3"},
        {"begin orders events", R"("events":[{"begin":"2024-03-02","t":"2"}])",
         R"("events":[{"begin":"2024-03-03","t":"3"},{"begin":"2024-03-01","t":"1"}])", "events", "3,2,1"},
        {"a record without the key sorts as empty text", R"("x":[{"time":"1","t":"1"},{"t":"none"}])",
         R"("x":[{"time":"2","t":"2"},{"time":"1","t":"1"}])", "x", "2,1,none"},
        {"records without any time key keep their order", R"("x":[{"t":"b"},{"t":"a"}])",
         R"("x":[{"t":"c"},{"t":"b"}])", "x", "b,a,c"},
        {"a list only the older file has is dropped", R"("only_old":[{"t":"1"}])", "", "only_old", "-"},
        {"a list of texts keeps first appearances", R"("x":["b","a"])", R"("x":["a","c"])", "x", "b,a,c", ""},
        {"a list key that is not a list in the older file", R"("x":"text")", R"("x":[{"time":"1","t":"1"}])",
         "x", "1"},
    };
    for (const auto& cs : cases) {
        Record older = unit(R"("vin":"V","current_time":"2024-03-01T00:00:00Z")", cs.older);
        Record newer = unit(R"("vin":"V","current_time":"2024-04-01T00:00:00Z")", cs.newer);
        Record mm = merged({newer, older});
        // The newest file decides which lists exist: one that it lacks is dropped, while a value
        // that is no list in the older file is passed over.
        if (std::string(cs.want) == "-") {
            EXPECT_FALSE(mm.has(cs.key)) << cs.name;
            continue;
        }
        std::string got;
        if (*cs.col) {
            got = column(mm.at(cs.key), cs.col);
        } else {
            for (const auto& e : orList(mm.at(cs.key))) got += (got.empty() ? "" : ",") + str(e);
        }
        EXPECT_EQ(got, cs.want) << cs.name;
    }
}

TEST(Merge, TechnicalListsJoinedOtherKeysFromTheNewest) {
    // Inside technical the same joining applies one level down: calibration 2 is in both files and
    // kept once, and a list that just the older file has is dropped.
    Record older = unit(R"("vin":"V","current_time":"2024-03-01T00:00:00Z")",
                        R"("technical":{"identification":{"serial":"OLD"},
                            "calibrations":[{"old_time":"2023-01-01","n":1},{"old_time":"2024-01-01","n":2}],
                            "only_old":[1]})");
    Record newer = unit(R"("vin":"V","current_time":"2024-04-01T00:00:00Z")",
                        R"("technical":{"identification":{"serial":"NEW"},
                            "calibrations":[{"old_time":"2024-01-01","n":2},{"old_time":"2024-02-01","n":3}]})");
    // The oldest of the three by its current_time; a technical that is no record adds nothing and
    // must not stop the join.
    Record noTechnical = unit(R"("vin":"V","current_time":"2024-02-01T00:00:00Z")", R"("technical":"broken")");
    Record m = merged({newer, older, noTechnical});
    EXPECT_EQ(column(get(m, "technical", "calibrations"), "n"), "1,2,3");
    EXPECT_EQ(get(m, "technical", "identification", "serial"), Value("NEW"));
    EXPECT_FALSE(orRecord(m.at("technical")).has("only_old"));
}

// Ranges are compared, not single days: a file with 1 and 10 March counts as covering what lies
// between. Ends on the same or the next date leave no gap; 10 to 12 March does, and is given by
// its bounding days.
TEST(Merge, GapsBetweenDownloads) {
    struct Case {
        const char* name;
        // In the nested case the gap starts at the furthest day reached so far, 20 March. Measured
        // from the file just before it, which ends on 10 March, it would come out too long.
        std::vector<std::pair<const char*, const char*>> ranges;  // first and last day; {"",""}: no days
        const char* want;                                        // from>to;...
    } cases[] = {
        {"touching on the same date", {{"2024-03-01", "2024-03-10"}, {"2024-03-10", "2024-03-20"}}, ""},
        {"consecutive dates", {{"2024-03-01", "2024-03-10"}, {"2024-03-11", "2024-03-20"}}, ""},
        {"one date missing", {{"2024-03-01", "2024-03-10"}, {"2024-03-12", "2024-03-20"}}, "2024-03-10>2024-03-12"},
        {"days apart", {{"2024-03-01", "2024-03-10"}, {"2024-03-15", "2024-03-20"}}, "2024-03-10>2024-03-15"},
        {"overlapping", {{"2024-03-01", "2024-03-15"}, {"2024-03-10", "2024-03-20"}}, ""},
        {"one download inside another, then a gap",
         {{"2024-03-01", "2024-03-20"}, {"2024-03-05", "2024-03-10"}, {"2024-03-25", "2024-03-31"}},
         "2024-03-20>2024-03-25"},
        {"two gaps, given out of order",
         {{"2024-05-01", "2024-05-10"}, {"2024-03-01", "2024-03-10"}, {"2024-04-01", "2024-04-10"}},
         "2024-03-10>2024-04-01;2024-04-10>2024-05-01"},
        {"a download without days is left out", {{"2024-03-01", "2024-03-10"}, {"", ""}, {"2024-03-12", "2024-03-13"}},
         "2024-03-10>2024-03-12"},
    };
    for (const auto& c : cases) {
        std::vector<Record> files;
        // Rising months make list order the download order. The case given out of order has its
        // May days in the earliest download, so gaps must be sought by the days held and not by
        // the moment of reading.
        int i = 0;
        for (const auto& [lo, hi] : c.ranges) {
            std::string days = *lo ? daysJSON({lo, hi}) : "[]";
            files.push_back(unit(R"("vin":"V","current_time":"2024-0)" + std::to_string(++i) + R"(-01T00:00:00Z")",
                                 R"("days":)" + days));
        }
        const Record m = merged(files);
        std::string got;
        for (const auto& g : orList(get(m, "merge", "gaps"))) {
            if (!got.empty()) got += ';';
            got += str(get(g, "from")) + ">" + str(get(g, "to"));
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// A file with days contributes one interval: from the start of its first day to the last second of
// its last, or from its own checkable_from if it is full. Intervals that overlap, touch or lie one
// second apart are joined: 10 March 23:59:59 and 11 March 00:00:00 leave no hole, while 12 March
// 00:00:00 does.
TEST(Merge, MergedPlaceCoverage) {
    struct File {
        const char* lo;
        const char* hi;
        const char* coverage;  // the file's place_coverage JSON
    };
    // In the case with the full newest download, its period from 20 January counts from 15
    // February 06:00 on. The older file ends on 10 February, so what lies between is a hole
    // although the newer file's period spans it.
    struct Case {
        const char* name;
        std::vector<File> files;  // oldest download first
        // Keys are in byte order, as toJSON() writes them. In these cases capacity is the newest
        // file's, and full is true if a file was full or a hole is left. checkable_from is the
        // start of the first interval if a file was full, and null if none was or there is no
        // interval.
        const char* want;         // the merged place_coverage JSON
    } cases[] = {
        {"overlapping, neither full",
         {{"2024-03-01", "2024-03-20", R"({"capacity":112,"full":false,"checkable_from":null})"},
          {"2024-03-15", "2024-03-31", R"({"capacity":112,"full":false,"checkable_from":null})"}},
         R"({"capacity":112,"checkable":[["2024-03-01T00:00:00Z","2024-03-31T23:59:59Z"]],"checkable_from":null,)"
         R"("count":0,"full":false,"holes":[],"oldest":"2024-03-01T00:00:00Z"})"},
        {"consecutive days are joined across midnight",
         {{"2024-03-01", "2024-03-10", R"({"capacity":112,"full":false})"},
          {"2024-03-11", "2024-03-20", R"({"capacity":112,"full":false})"}},
         R"({"capacity":112,"checkable":[["2024-03-01T00:00:00Z","2024-03-20T23:59:59Z"]],"checkable_from":null,)"
         R"("count":0,"full":false,"holes":[],"oldest":"2024-03-01T00:00:00Z"})"},
        {"a missing day is a hole",
         {{"2024-03-01", "2024-03-10", R"({"capacity":112,"full":false})"},
          {"2024-03-12", "2024-03-20", R"({"capacity":112,"full":false})"}},
         R"({"capacity":112,"checkable":[["2024-03-01T00:00:00Z","2024-03-10T23:59:59Z"],)"
         R"(["2024-03-12T00:00:00Z","2024-03-20T23:59:59Z"]],"checkable_from":null,"count":0,"full":true,)"
         R"("holes":[{"from":"2024-03-10T23:59:59Z","to":"2024-03-12T00:00:00Z"}],"oldest":"2024-03-01T00:00:00Z"})"},
        {"full newest download trusted only after the older one ends",
         {{"2024-01-01", "2024-02-10", R"({"capacity":112,"full":false})"},
          {"2024-01-20", "2024-03-31",
           R"({"capacity":24,"full":true,"checkable_from":"2024-02-15T06:00:00Z"})"}},
         R"({"capacity":24,"checkable":[["2024-01-01T00:00:00Z","2024-02-10T23:59:59Z"],)"
         R"(["2024-02-15T06:00:00Z","2024-03-31T23:59:59Z"]],"checkable_from":"2024-01-01T00:00:00Z","count":0,)"
         R"("full":true,"holes":[{"from":"2024-02-10T23:59:59Z","to":"2024-02-15T06:00:00Z"}],)"
         R"("oldest":"2024-01-01T00:00:00Z"})"},
        {"an interval that touches the previous one's end is joined",
         {{"2024-03-01", "2024-03-10", R"({"full":false})"},
          {"2024-03-12", "2024-03-20", R"({"full":true,"checkable_from":"2024-03-10T23:59:59Z"})"}},
         R"({"capacity":null,"checkable":[["2024-03-01T00:00:00Z","2024-03-20T23:59:59Z"]],)"
         R"("checkable_from":"2024-03-01T00:00:00Z","count":0,"full":true,"holes":[],"oldest":"2024-03-01T00:00:00Z"})"},
        {"no file with days",
         {{"", "", R"({"capacity":112,"full":true})"}, {"", "", R"({"capacity":50,"full":false})"}},
         R"({"capacity":50,"checkable":[],"checkable_from":null,"count":0,"full":true,"holes":[],"oldest":null})"},
        {"coverage missing or not a record", {{"2024-03-01", "2024-03-02", "null"}, {"2024-03-04", "2024-03-05", "7"}},
         R"({"capacity":null,"checkable":[["2024-03-01T00:00:00Z","2024-03-02T23:59:59Z"],)"
         R"(["2024-03-04T00:00:00Z","2024-03-05T23:59:59Z"]],"checkable_from":null,"count":0,"full":true,)"
         R"("holes":[{"from":"2024-03-02T23:59:59Z","to":"2024-03-04T00:00:00Z"}],"oldest":"2024-03-01T00:00:00Z"})"},
    };
    for (const auto& c : cases) {
        std::vector<Record> files;
        for (const File& f : c.files)
            files.push_back(card("BG0000001234500", *f.lo ? daysJSON({f.lo, f.hi}) : "[]",
                                 R"("place_coverage":)" + std::string(f.coverage)));
        EXPECT_EQ(toJSON(get(merged(files), "place_coverage")), c.want) << c.name;
    }
}

TEST(Merge, MergeRecordAndTotals) {
    Record a = card("BG00000012345001", daysJSON({"2024-03-01", "2024-03-10"}),
                    R"("file_name":"old.ddd","file_size":1000,"keys_loaded":true,
                       "signatures":{"checked":3,"verified":2},"warnings":["w2","w1",5],"parser_notes":["n1"])");
    // Set separately because card() writes the identity itself and extra cannot reach into it.
    a["identity"].asRecord().set("last_card_download", "2024-02-01T08:00:00Z");
    // The stale merge must be replaced, not extended: the expected record below has no trace of
    // it.
    Record b = card("BG00000012345002", daysJSON({"2024-03-12", "2024-03-20"}),
                    R"("file_name":"new.ddd","file_size":2500.0,"keys_loaded":true,
                       "signatures":{"checked":4,"verified":"x"},"warnings":["w1"],"parser_notes":["n2","n1"],
                       "merge":{"stale":true},"rest_report":{"stale":true})");
    b["identity"].asRecord().set("last_card_download", "2024-03-11T08:00:00Z");
    // An empty name makes the label fall back to "Водач"; the older file's name is not borrowed.
    b["identity"].asRecord().set("name", "");

    Record m = merged({b, a});
    // download is the last second of a card's last day, and prev_download is the
    // last_card_download from that file's identity.
    EXPECT_EQ(toJSON(m.at("merge")),
              R"({"files":[{"download":"2024-03-10T23:59:59Z","from":"2024-03-01","name":"old.ddd",)"
              R"("prev_download":"2024-02-01T08:00:00Z","to":"2024-03-10"},)"
              R"({"download":"2024-03-20T23:59:59Z","from":"2024-03-12","name":"new.ddd",)"
              R"("prev_download":"2024-03-11T08:00:00Z","to":"2024-03-20"}],)"
              R"("gaps":[{"from":"2024-03-10","to":"2024-03-12"}],"label":"Водач · карта BG00000012345002"})");
    EXPECT_EQ(m.at("file_name"), Value("Обединени 2 файла — Водач · карта BG00000012345002"));
    // Texts from both files are united without repeats and sorted; the number 5 turns into an
    // empty text, which sorts first.
    EXPECT_EQ(toJSON(m.at("warnings")), R"(["","w1","w2"])");
    EXPECT_EQ(toJSON(m.at("parser_notes")), R"(["n1","n2"])");
    // Counts are added up, 3 + 4, and a count that is not a number adds nothing, so verified stays
    // 2.
    EXPECT_EQ(toJSON(m.at("signatures")), R"({"checked":7,"verified":2})");
    EXPECT_EQ(m.at("file_size"), Value(3500));
    EXPECT_EQ(m.at("keys_loaded"), Value(true));
    // The merged download reaches back to where the oldest one began, so that file's
    // last_card_download is kept, while the card number is the newest file's.
    EXPECT_EQ(get(m, "identity", "last_card_download"), Value("2024-02-01T08:00:00Z"));
    EXPECT_EQ(get(m, "identity", "card_number"), Value("BG00000012345002"));
    EXPECT_EQ(get(m, "place_coverage", "count"), Value(0));

    // One file without keys, without a size and without signatures.
    Record c = card("BG00000012345001", daysJSON({"2024-03-21"}));
    Record mc = merged({a, c});
    EXPECT_EQ(mc.at("keys_loaded"), Value(false)) << "the newer file's keys_loaded is missing";
    EXPECT_EQ(mc.at("file_size"), Value(1000));
    EXPECT_EQ(toJSON(mc.at("signatures")), R"({"checked":3,"verified":2})");
    EXPECT_EQ(toJSON(get(mc, "merge", "files", 1, "name")), "null");
}

TEST(Merge, FileWithoutDays) {
    Record empty = card("BG0000001234500", "[]", R"("file_name":"empty.ddd")");
    Record full = card("BG0000001234500", daysJSON({"2024-03-01"}), R"("file_name":"full.ddd")");
    Record m = merged({full, empty});
    // Without days a card's download moment is "", so it counts as the oldest.
    EXPECT_EQ(toJSON(get(m, "merge", "files", 0)),
              R"({"download":"","from":null,"name":"empty.ddd","prev_download":null,"to":null})");
    // A file without days has no range, so there is nothing to measure a gap against.
    EXPECT_EQ(toJSON(get(m, "merge", "gaps")), "[]");
    EXPECT_EQ(column(m.at("days"), "date"), "2024-03-01");
}

TEST(Merge, UnitParts) {
    // A null withdrawn stands for a session still open when the unit was read; it is written as
    // JSON null, without quotes.
    auto session = [](const char* inserted, const char* withdrawn) {
        const std::string out = withdrawn ? kvtest::join("\"", withdrawn, "\"") : std::string("null");
        return kvtest::join(R"({"card":{"number":"C1"},"slot":"Шофьор","inserted":")", inserted, R"(","withdrawn":)",
                            out, "}");
    };
    // The older file holds the 9 March session open, one closed session, and a text among the
    // records, which the joined list must pass over.
    Record older = unit(R"("vin":"V","registration":"R","current_time":"2024-03-10T12:00:00Z",
                           "downloadable_from":"2024-01-05T00:00:00Z","last_download_time":"2024-02-01T00:00:00Z")",
                        R"("card_iw":[)" + session("2024-03-09T06:00:00Z", nullptr) + "," +
                            session("2024-03-08T06:00:00Z", "2024-03-08T16:00:00Z") +
                            R"(,"not a record"],"place_coverage":{"full":true})");
    Record newer = unit(R"("vin":"V","registration":"R","current_time":"2024-04-10T12:00:00Z",
                           "downloadable_from":"2024-02-01T00:00:00Z","last_download_time":"2024-03-10T12:00:00Z")",
                        R"("card_iw":[)" + session("2024-04-01T06:00:00Z", "2024-04-01T15:00:00Z") + "," +
                            session("2024-03-09T06:00:00Z", "2024-03-09T18:00:00Z") +
                            R"(],"place_coverage":{"full":true})");
    Record m = merged({newer, older});
    // Four sessions become three: the one inserted on 9 March is in both files and is recognised
    // though its withdrawn differs, so sessions cannot be matched as whole records. They are
    // listed newest first.
    EXPECT_EQ(column(m.at("card_iw"), "inserted"), "2024-04-01T06:00:00Z,2024-03-09T06:00:00Z,2024-03-08T06:00:00Z");
    EXPECT_EQ(column(m.at("card_iw"), "withdrawn"), "2024-04-01T15:00:00Z,2024-03-09T18:00:00Z,2024-03-08T16:00:00Z")
        << "a session still open in the older download is closed by the newer one";
    // Both inputs have a place_coverage, yet a merged unit has none.
    EXPECT_FALSE(m.has("place_coverage"));
    // What lies before the merged period, last_download_time and downloadable_from, comes from the
    // older file here, while current_time is the newer file's.
    EXPECT_EQ(get(m, "overview", "last_download_time"), Value("2024-02-01T00:00:00Z"));
    EXPECT_EQ(get(m, "overview", "downloadable_from"), Value("2024-01-05T00:00:00Z"));
    EXPECT_EQ(get(m, "overview", "current_time"), Value("2024-04-10T12:00:00Z"));
    EXPECT_EQ(get(m, "merge", "label"), Value("R · VIN V"));

    // No file with a downloadable_from: the newest file's value stays; the
    // oldest without a last download gives null.
    Record a = unit(R"("vin":"V","current_time":"2024-03-01T00:00:00Z","downloadable_from":"")");
    Record b = unit(R"("vin":"V","current_time":"2024-04-01T00:00:00Z","downloadable_from":"","last_download_time":"x")");
    Record mb = merged({a, b});
    EXPECT_EQ(get(mb, "overview", "downloadable_from"), Value(""));
    // The key must be there with null: the newer file's "x" may neither stay nor leave the key
    // missing.
    EXPECT_TRUE(orRecord(mb.at("overview")).has("last_download_time"));
    EXPECT_TRUE(get(mb, "overview", "last_download_time").isNull());
}

TEST(Merge, InputsAreOnlyRead) {
    std::vector<Record> files = {
        card("BG0000001234500", daysJSON({"2024-03-01", "2024-03-05"}), R"("places":[{"time":"2024-03-01"}])"),
        card("BG0000001234500", daysJSON({"2024-03-05", "2024-03-09"}), R"("places":[{"time":"2024-03-05"}])"),
    };
    // Taken before the merge and compared after the result has been changed, so it catches both a
    // merge that edits its inputs and a result that shares its identity with them.
    const std::string before = toJSON(Value(files[0])) + toJSON(Value(files[1]));
    Record m = merged(files);
    m["identity"].asRecord().set("name", "changed");
    EXPECT_EQ(toJSON(Value(files[0])) + toJSON(Value(files[1])), before);
}

TEST(MergeParts, EntityLabelsAndMoments) {
    // An empty key means nothing identifies the file, and Merge refuses it. A card's key is cut to
    // 13 characters while its label keeps the full number. Values that are not texts read as
    // empty, and a name that is not a text gives "Водач".
    struct Case {
        const char* summary;
        const char* key;
        const char* label;
        const char* moment;
    } cases[] = {
        {R"({"kind":"card","identity":{"card_number":"BG00000012345001","name":"Иван Петров"},
             "days":[{"date":"2024-03-01"},"junk",{"date":"2024-03-04"}]})",
         "BG00000012345", "Иван Петров · карта BG00000012345001", "2024-03-04T23:59:59Z"},
        {R"({"kind":"card","identity":{"card_number":7,"name":5}})", "", "Водач · карта ", ""},
        {R"j({"kind":"vu","overview":{"vin":"","registration":"CA1234AB (BG)","current_time":"2024-04-01T10:00:00Z"}})j",
         "CA1234AB (BG)", "CA1234AB (BG) · VIN ", "2024-04-01T10:00:00Z"},
        {R"({"kind":"vu","overview":{"vin":123,"registration":"R"}})", "", "R · VIN ", ""},
        {R"({"kind":"vu","overview":"broken"})", "", " · VIN ", ""},
    };
    for (const auto& c : cases) {
        Record s = rec(c.summary);
        // A VIN of 123 is not a text and gives an empty key even though there is a registration;
        // an empty VIN text does fall back to the registration.
        MergeEntity e = mergeEntity(s);
        EXPECT_EQ(e.key, c.key) << c.summary;
        EXPECT_EQ(e.label, c.label) << c.summary;
        // A card is dated by the end of its last day, here 4 March, with the text among the days
        // passed over. A card without days and a unit without current_time give an empty text,
        // which sorts before any date.
        EXPECT_EQ(downloadMoment(s), c.moment) << c.summary;
    }
}
