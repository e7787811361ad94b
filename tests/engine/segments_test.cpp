/*
 * Turns small lists of activity changes into a day's segments and compares the segments and their
 * totals with expected values. The changes, written as JSON or built as records, go through
 * daySegments in card mode (one slot) or unit mode (driver and co-driver). The results are then
 * read back as a short outline, as JSON or field by field. Totals are checked against numbers
 * worked out by hand, and the counts daySegments keeps itself must agree with totals() over the
 * same segments.
 */
#include <gtest/gtest.h>

#include "common/instant.h"
#include "common/json.h"
#include "engine/core/segments.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"

using namespace kv;

namespace {

// Bad JSON marks the test as failed but does not stop it: the caller gets an empty list, so its
// later comparisons fail as well.
List changes(const char* json) {
    Value v;
    EXPECT_TRUE(parseJSON(json, v)) << json;
    return v.isList() ? v.asList() : List{};
}

// The day's segments alone.
List segments(const List& in, bool unit) { return daySegments(in, unit).segments; }

// "slot:type:start-end" per segment.
std::string outline(const List& segs) {
    std::string out;
    for (const auto& s : segs) {
        // The separator goes before every segment but the first, so an empty list gives the empty
        // text that the "empty" case expects.
        if (!out.empty()) out += ' ';
        out += str(get(s, "slot")) + ":" + str(get(s, "type")) + ":" + pyStr(get(s, "start")) + "-" +
               pyStr(get(s, "end"));
    }
    return out;
}

}  // namespace

// A segment runs from its change to the next one of the same slot, the last to minute 1440, and
// one of zero length is dropped. In "clamped minutes" -10 becomes 0 and 1500 becomes 1440, so the
// second segment would be 1440-1440 and only work:0-1440 remains. Missing and non-numeric minutes
// both start at 0 but differ as the next change: missing ones let the segment before run to 1440,
// so the two overlap, while "x" ends it at 0 and it vanishes.
TEST(Segments, BuilderCases) {
    struct Case {
        const char* name;
        const char* changes;
        // With false, all changes form one chain in the driver slot, whatever their "driver" field
        // says. With true, each slot has its own chain to midnight, and the slot met first in the
        // list is written first.
        bool unit;
        const char* want;
    } cases[] = {
        {"same-minute change yields nothing",
         R"([{"minutes":0,"work_type":0},{"minutes":480,"work_type":3},{"minutes":480,"work_type":2},{"minutes":600,"work_type":0}])",
         false, "driver:rest:0-480 driver:work:480-600 driver:rest:600-1440"},
        {"out of order is sorted",
         R"([{"minutes":600,"work_type":0},{"minutes":0,"work_type":1},{"minutes":300,"work_type":3}])", false,
         "driver:avail:0-300 driver:drive:300-600 driver:rest:600-1440"},
        {"clamped minutes", R"([{"minutes":-10,"work_type":2},{"minutes":1500,"work_type":3}])", false,
         "driver:work:0-1440"},
        {"late first change leaves the morning empty", R"([{"minutes":120,"work_type":3}])", false,
         "driver:drive:120-1440"},
        {"neighbours of one type stay separate", R"([{"minutes":0,"work_type":0},{"minutes":60,"work_type":0}])",
         false, "driver:rest:0-60 driver:rest:60-1440"},
        {"a change without minutes sorts as 0 and ends its predecessor at midnight",
         R"([{"minutes":"x","work_type":3},{"work_type":2}])", false, "driver:drive:0-1440 driver:work:0-1440"},
        {"a next change with non-numeric minutes ends the segment at once",
         R"([{"minutes":0,"work_type":3},{"minutes":"x","work_type":2}])", false, "driver:work:0-1440"},
        {"non-records are dropped", R"([5, {"minutes":0,"work_type":3}, "x"])", false, "driver:drive:0-1440"},
        {"card mode keeps one slot",
         R"([{"minutes":0,"work_type":3,"driver":false},{"minutes":60,"work_type":2,"driver":true}])", false,
         "driver:drive:0-60 driver:work:60-1440"},
        {"unit mode: co-driver first in list comes first",
         R"([{"minutes":0,"work_type":1,"driver":false},{"minutes":0,"work_type":3,"driver":true},
             {"minutes":60,"work_type":0,"driver":false},{"minutes":90,"work_type":2}])",
         true, "codriver:avail:0-60 codriver:rest:60-1440 driver:drive:0-90 driver:work:90-1440"},
        {"empty", "[]", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(outline(segments(changes(c.changes), c.unit)), c.want) << c.name;
}

// Covers the fields the outline leaves out, and the defaults for fields a change lacks or holds as
// null.
TEST(Segments, RecordFieldsCardAndUnitMode) {
    List segs = segments(changes(R"([{"minutes":0,"work_type":7,"team":1,"driver":false},
                                     {"minutes":60,"work_type":3,"card_present":null},
                                     {"minutes":120,"work_type":2,"card_present":false,"driver":true}])"),
                         false);
    // Stops the test here on a wrong count, since the lines below index three segments.
    ASSERT_EQ(segs.size(), 3u);
    // The unknown work_type 7 becomes rest with the label "?". The absent card_present counts as a
    // card present, and "driver":false shows only in crew_codriver, because card mode keeps the
    // slot at driver. The 60 minutes are end 60 minus start 0.
    EXPECT_EQ(toJSON(segs[0]), R"({"card":true,"crew_codriver":true,"end":60,"label":"?","minutes":60,)"
                               R"("slot":"driver","start":0,"team":true,"type":"rest"})");
    EXPECT_EQ(get(segs[1], "card"), Value(false));         // present null
    EXPECT_EQ(get(segs[1], "crew_codriver"), Value(false)); // absent driver is the driver slot
    EXPECT_EQ(get(segs[1], "label"), Value("Шофиране"));
    EXPECT_EQ(get(segs[2], "card"), Value(false));
    EXPECT_EQ(get(segs[2], "label"), Value("Работа"));
    // The length must be stored as an integer, not merely as a number equal to 60.
    EXPECT_TRUE(get(segs[0], "minutes").isInt());

    // In unit mode the slot itself tells the two crew members apart, so crew_codriver reads as
    // null even for a change with "driver":false.
    List unit = segments(changes(R"([{"minutes":0,"work_type":1,"driver":false}])"), true);
    ASSERT_EQ(unit.size(), 1u);
    EXPECT_TRUE(get(unit[0], "crew_codriver").isNull());
    EXPECT_EQ(get(unit[0], "label"), Value("Разположение"));
}

TEST(Segments, TotalsPerSlot) {
    List segs = segments(changes(R"([{"minutes":0,"work_type":7},{"minutes":100,"work_type":3},
                                     {"minutes":400,"work_type":2},{"minutes":500,"work_type":1},
                                     {"minutes":0,"work_type":3,"driver":false}])"),
                         true);
    // Each length is the next start minus its own: rest 100-0, drive 400-100, work 500-400, avail
    // 1440-500, together 1440. The co-driver's change at 0 stands last in the list and must not
    // cut the driver's segments.
    EXPECT_EQ(toJSON(Value(totals(segs, Slot::Driver))), R"({"avail":940,"drive":300,"rest":100,"work":100})");
    EXPECT_EQ(toJSON(Value(totals(segs, Slot::Codriver))), R"({"avail":0,"drive":1440,"rest":0,"work":0})");
    // All four types are present with 0 even when there is nothing to count.
    EXPECT_EQ(toJSON(Value(totals(List{}, Slot::Driver))), R"({"avail":0,"drive":0,"rest":0,"work":0})");
    // Records of another shape count nowhere.
    List odd{Value(Record{{"slot", "driver"}, {"type", "sleep"}, {"minutes", 5}}),
             Value(Record{{"slot", "driver"}, {"type", "work"}, {"minutes", 5.0}}), Value(3)};
    // Only the work record counts: its 5.0 is a double with a whole value and adds 5. "sleep" is
    // none of the four types, and the bare 3 is not a record.
    EXPECT_EQ(toJSON(Value(totals(odd, Slot::Driver))), R"({"avail":0,"drive":0,"rest":0,"work":5})");
}

// The day builders take the totals counted while the segments are made: they
// must be what totals() reads back from the same segments.
TEST(Segments, DaySegmentsCountAsTotalsDoes) {
    // There is no expected value here: it is computed by totals() from the segments of the same
    // call.
    struct Case {
        const char* name;
        const char* changes;
        bool unit;
    } cases[] = {
        {"card, unknown card-out time counts as rest",
         R"([{"minutes":0,"work_type":3},{"minutes":300,"work_type":2,"card_present":false},
             {"minutes":400,"work_type":1,"card_present":false,"team":true},{"minutes":500,"work_type":9}])",
         false},
        {"card, out of order and a same-minute change",
         R"([{"minutes":900,"work_type":0},{"minutes":0,"work_type":1},{"minutes":900,"work_type":3}])", false},
        {"unit, co-driver first, card out known",
         R"([{"minutes":0,"work_type":1,"driver":false},{"minutes":0,"work_type":3,"card_present":false},
             {"minutes":60,"work_type":0,"driver":false},{"minutes":90,"work_type":2}])",
         true},
        {"unit, driver only", R"([{"minutes":0,"work_type":2},{"minutes":700,"work_type":3}])", true},
        {"empty", "[]", true},
    };
    for (const auto& c : cases) {
        const List in = changes(c.changes);
        const DaySegments day = daySegments(in, c.unit);
        EXPECT_EQ(toJSON(Value(day.totals)), toJSON(Value(totals(day.segments, Slot::Driver)))) << c.name;
        // In unit mode a slot without changes still has to hold four zeros, as totals() gives for
        // it. In card mode the co-driver's record must be empty, not zeros.
        if (c.unit)
            EXPECT_EQ(toJSON(Value(day.totalsCodriver)), toJSON(Value(totals(day.segments, Slot::Codriver)))) << c.name;
        else
            EXPECT_TRUE(day.totalsCodriver.empty()) << c.name;
    }
}

// A day of many changes given newest first: all are kept,
// in order, and their minutes add up to the day.
TEST(Segments, ManyChangesOutOfOrder) {
    List in;
    // Starts run from 1170 down to 0 in steps of 30, and i % 4 gives each of the four work types
    // ten changes.
    for (int i = 39; i >= 0; --i) in.push_back(Value(Record{{"minutes", i * 30}, {"work_type", i % 4}}));
    const DaySegments day = daySegments(in, false);
    ASSERT_EQ(day.segments.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(get(day.segments[i], "start"), Value(i * 30)) << i;
        // The last change starts at 1170 and lasts to midnight, 270 minutes instead of 30.
        EXPECT_EQ(get(day.segments[i], "end"), Value(i == 39 ? 1440 : i * 30 + 30)) << i;
    }
    // Ten segments of 30 minutes make 300 for three of the types. The last change has 39 % 4 = 3,
    // drive, so drive gets 9 * 30 + 270 = 540, and the sum is 1440.
    EXPECT_EQ(toJSON(Value(day.totals)), R"({"avail":300,"drive":540,"rest":300,"work":300})");
}
