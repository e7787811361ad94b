// The one reading of a summary's records into the analysis's input: each
// malformed field reads as the record readers read it (a missing list is
// empty, a non-record element is skipped, a number that is not integral is
// 0, a non-text is "", flags by truthiness).
#include <gtest/gtest.h>

#include <string>

#include "common/instant.h"
#include "common/json.h"
#include "engine/analysis/analysis_input.h"

using namespace kv;

namespace {

// The check is EXPECT and not ASSERT because GoogleTest's fatal assertions work only in functions
// that return void. JSON that does not parse is reported with its text and the test goes on; a
// value that is not a record becomes an empty one.
Record summaryOf(const std::string& json) {
    Value v;
    EXPECT_TRUE(parseJSON(json, v)) << json;
    return v.isRecord() ? v.asRecord() : Record{};
}

// The result is dereferenced at once, so the text must be a timestamp that parses.
Instant T(const char* s) { return *parseTS(s); }

// "slot start-end activity card team unknown" of a segment, "-" for none.
std::string describe(const Segment& s) {
    std::string out = s.slot ? std::string(toText(*s.slot)) : "-";
    out += " " + std::to_string(s.start) + "-" + std::to_string(s.end) + " ";
    // The prefix keeps an unrecognised activity apart from a known one and makes an empty text
    // visible: a type of 3 prints as "other:".
    out += s.act == Activity::Other ? "other:" + s.other : std::string(toText(s.act));
    // The card has three states: " -" when the segment has no such field, " card" or " nocard"
    // when the field is there and reads true or false. Team and unknown print only when set, so a
    // missing flag and a false one look alike.
    out += s.card ? (*s.card ? " card" : " nocard") : " -";
    if (s.team) out += " team";
    if (s.unknown) out += " unknown";
    return out;
}

}  // namespace

TEST(ReadAnalysisInput, SegmentFieldsReadAsRecorded) {
    struct Case {
        const char* name;
        const char* segment;
        const char* want;
    } cases[] = {
        {"plain", R"({"slot":"driver","start":60,"end":120,"type":"drive","card":true})", "driver 60-120 drive card"},
        {"integral double minutes", R"({"slot":"codriver","start":60.0,"end":1440.0,"type":"rest"})",
         "codriver 60-1440 rest -"},
        {"minute not integral or not a number reads 0", R"({"slot":"driver","start":12.5,"end":"90","type":"work"})",
         "driver 0-0 work -"},
        {"missing minutes read 0", R"({"slot":"driver","type":"avail"})", "driver 0-0 avail -"},
        {"an unknown slot text", R"({"slot":"Водач","start":0,"end":10,"type":"work"})", "- 0-10 work -"},
        {"a slot that is not a text", R"({"slot":1,"start":0,"end":10,"type":"work"})", "- 0-10 work -"},
        {"another activity keeps its text", R"({"slot":"driver","start":0,"end":10,"type":"unknown"})",
         "driver 0-10 other:unknown -"},
        {"a type that is not a text", R"({"slot":"driver","start":0,"end":10,"type":3})", "driver 0-10 other: -"},
        {"card present and false", R"({"slot":"driver","start":0,"end":10,"type":"rest","card":false})",
         "driver 0-10 rest nocard"},
        {"card null is present and false", R"({"slot":"driver","start":0,"end":10,"type":"rest","card":null})",
         "driver 0-10 rest nocard"},
        {"flags by truthiness",
         R"({"slot":"driver","start":0,"end":10,"type":"rest","card":"x","team":1,"unknown":[0]})",
         "driver 0-10 rest card team unknown"},
        {"false-like flags", R"({"slot":"driver","start":0,"end":10,"type":"rest","card":0,"team":"","unknown":{}})",
         "driver 0-10 rest nocard"},
        {"hostile minutes kept as recorded",
         R"({"slot":"driver","start":-99999999999,"end":99999999999,"type":"rest"})",
         "driver -99999999999-99999999999 rest -"},
    };
    // Each segment is wrapped into one day and read through the whole summary, so a case also
    // proves that a malformed field drops neither the segment nor its day. Minutes are expected
    // back unclamped, even -99999999999, so code that uses them can't take 0 to 1440 for granted.
    for (const Case& c : cases) {
        const AnalysisInput in = readAnalysisInput(
            summaryOf(std::string(R"({"days":[{"date":"2024-03-04","segments":[)") + c.segment + "]}]}"));
        // Fatal, because the next lines index both lists.
        ASSERT_EQ(in.days.size(), 1u) << c.name;
        ASSERT_EQ(in.days[0].segments.size(), 1u) << c.name;
        EXPECT_EQ(describe(in.days[0].segments[0]), c.want) << c.name;
    }
}

TEST(ReadAnalysisInput, DaysSkipWhatIsNotARecord) {
    const AnalysisInput in = readAnalysisInput(summaryOf(R"({"days":[
        {"date":"2024-03-04","segments":[1,{"slot":"driver","start":0,"end":60,"type":"work"},null]},
        "not a day",
        {"date":"2024-03-05T00:00:00Z","segments":"none"},
        {"date":20240306},
        {"date":"2024-13-07","segments":[]}]})"));
    // Four of the five elements remain: the text is dropped and the later ones move up, so days[1]
    // is the third element of the JSON. Month 13 costs the last day its base, not its place in the
    // list.
    ASSERT_EQ(in.days.size(), 4u);
    EXPECT_EQ(in.days[0].base, T("2024-03-04T00:00:00Z"));
    ASSERT_EQ(in.days[0].segments.size(), 1u);
    EXPECT_EQ(describe(in.days[0].segments[0]), "driver 0-60 work -");
    // Only a bare date gives the day's start; the text is kept as recorded.
    EXPECT_TRUE(in.days[1].base.isZero());
    EXPECT_EQ(in.days[1].date, "2024-03-05T00:00:00Z");
    EXPECT_TRUE(in.days[1].segments.empty());
    EXPECT_TRUE(in.days[2].base.isZero());
    EXPECT_EQ(in.days[2].date, "");
    EXPECT_TRUE(in.days[3].base.isZero());

    // A lone day record in place of the list is not taken as a list of one; it reads like no days
    // at all.
    EXPECT_TRUE(readAnalysisInput(summaryOf(R"({"days":{"date":"2024-03-04"}})")).days.empty());
    EXPECT_TRUE(readAnalysisInput(Record{}).days.empty());
}

TEST(ReadAnalysisInput, PlacesConditionsBordersAndInsertions) {
    const AnalysisInput in = readAnalysisInput(summaryOf(R"({
        "places":[
            {"time":"2024-03-04T06:00:00Z","country":"BG","is_begin":true,"card":{"number":"C1"}},
            7,
            {"time":"yesterday","country":3,"is_begin":"yes"},
            {"time":"2024-03-04T18:00:00Z","country":"RO","is_begin":0}],
        "specific_conditions":[
            {"time":"2024-03-04T07:00:00Z","code":3},
            {"time":"bad","code":1},
            {"time":"2024-03-04T08:00:00Z","code":1.5},
            "x"],
        "borders":[{"time":"2024-03-04T09:00:00Z","left":"BG","entered":5},{"left":"RO"}],
        "card_iw":[
            {"card":{"number":"C1"},"slot":"Помощник","inserted":"2024-03-04T05:00:00Z","withdrawn":"2024-03-04T19:00:00Z"},
            null,
            {"card":"C2","slot":"Водач","inserted":"later"}]})"));

    // Only the 7 is dropped. The index is the position in the recorded list, not in the list read,
    // so the gap stays visible: 0, 2, 3.
    ASSERT_EQ(in.places.size(), 3u);
    EXPECT_EQ(in.places[0].index, 0u);
    EXPECT_EQ(in.places[0].time, T("2024-03-04T06:00:00Z"));
    EXPECT_EQ(in.places[0].country, "BG");
    EXPECT_TRUE(in.places[0].isBegin);
    EXPECT_EQ(in.places[0].cardNumber, "C1");
    // A place whose time does not parse is kept (it has a position) without a time.
    EXPECT_EQ(in.places[1].index, 2u);
    EXPECT_FALSE(in.places[1].time);
    EXPECT_EQ(in.places[1].country, "");
    // A text that is not empty counts as true whatever it says; the 0 of the last place counts as
    // false.
    EXPECT_TRUE(in.places[1].isBegin);
    EXPECT_EQ(in.places[2].index, 3u);
    EXPECT_FALSE(in.places[2].isBegin);
    EXPECT_EQ(in.places[2].cardNumber, "");

    // Unlike a place, a condition whose time does not parse is dropped. The one with code 1.5
    // stays, with its code read as 0.
    ASSERT_EQ(in.conditions.size(), 2u);
    EXPECT_EQ(in.conditions[0].time, T("2024-03-04T07:00:00Z"));
    EXPECT_EQ(in.conditions[0].code, 3);
    EXPECT_EQ(in.conditions[1].code, 0);

    // The second border has no time and is dropped, although its country is readable.
    ASSERT_EQ(in.borders.size(), 1u);
    EXPECT_EQ(in.borders[0].left, "BG");
    EXPECT_EQ(in.borders[0].entered, "");

    ASSERT_EQ(in.cardIW.size(), 2u);
    EXPECT_EQ(in.cardIW[0].index, 0u);
    EXPECT_EQ(in.cardIW[0].number, "C1");
    // The slot text decides: "Помощник" gives the co-driver, "Водач" does not.
    EXPECT_TRUE(in.cardIW[0].codriver);
    EXPECT_EQ(in.cardIW[0].insertedText, "2024-03-04T05:00:00Z");
    EXPECT_EQ(in.cardIW[0].withdrawn, T("2024-03-04T19:00:00Z"));
    EXPECT_EQ(in.cardIW[1].index, 2u);
    // The card here is a text and not a record, so its "C2" is not taken for a number.
    EXPECT_EQ(in.cardIW[1].number, "");
    EXPECT_FALSE(in.cardIW[1].codriver);
    EXPECT_EQ(in.cardIW[1].insertedText, "later");
    EXPECT_FALSE(in.cardIW[1].inserted);
    EXPECT_FALSE(in.cardIW[1].withdrawn);
}

TEST(ReadAnalysisInput, PlaceCoverage) {
    struct Case {
        const char* name;
        const char* coverage;
        const char* probe;  // an instant to ask about
        bool uncheckable;
    } cases[] = {
        {"intervals, inside (ends included)",
         R"({"checkable":[["2024-03-01T00:00:00Z","2024-03-05T00:00:00Z"]],"checkable_from":"2024-03-09T00:00:00Z"})",
         "2024-03-05T00:00:00Z", false},
        {"intervals, outside", R"({"checkable":[["2024-03-01T00:00:00Z","2024-03-05T00:00:00Z"]]})",
         "2024-03-06T00:00:00Z", true},
        {"an interval end that does not parse is the zero instant", R"({"checkable":[["2024-03-01T00:00:00Z",5]]})",
         "2024-03-02T00:00:00Z", true},
        {"empty intervals fall back to the instant", R"({"checkable":[],"checkable_from":"2024-03-09T00:00:00Z"})",
         "2024-03-08T00:00:00Z", true},
        {"checkable from then on", R"({"checkable_from":"2024-03-09T00:00:00Z"})", "2024-03-09T00:00:00Z", false},
        {"an instant that does not parse: always checkable", R"({"checkable_from":"soon"})", "1999-01-01T00:00:00Z",
         false},
        {"not a record: always checkable", R"("none")", "1999-01-01T00:00:00Z", false},
    };
    for (const Case& c : cases) {
        // Intervals win over checkable_from: in the first case 5 March is the interval's last
        // instant and counts as checkable, though checkable_from says 9 March. An end of 5 reads
        // as the zero instant, so the interval closes before it opens and 2 March falls outside.
        // With neither intervals nor a valid instant nothing is uncheckable.
        const AnalysisInput in = readAnalysisInput(summaryOf(std::string(R"({"place_coverage":)") + c.coverage + "}"));
        EXPECT_EQ(in.coverage.uncheckable(T(c.probe)), c.uncheckable) << c.name;
    }
}
