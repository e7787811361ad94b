/*
 * Checks the engine's small helpers for values, numbers, text, paths, time, ordering, guarded
 * sections and field decoding. Many tests parse their input with J, run one helper over a table of
 * rows and print the input beside a mismatch, so a failure names its row. Parsed JSON numbers are
 * doubles, while integers built in C++ stay integers; many expectations turn on that difference.
 * The guard test is the one that installs a log sink, and it takes it out again in its last step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/instant.h"
#include "common/json.h"
#include "engine/core/field_decoders.h"
#include "engine/core/log_sink.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/section_guard.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

using namespace kv;

namespace {

// A bad text is reported with EXPECT, as gtest's fatal ASSERT macros can't be used in a function
// that returns a value; the caller then goes on with whatever is in v.
Value J(const char* text) {
    Value v;
    JsonError err;
    EXPECT_TRUE(parseJSON(text, v, &err)) << text << ": " << err.message;
    return v;
}

// NaN is unequal even to itself, so the tests pass it to a predicate or compare its rendered text,
// and never compare the value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// truthy judges a container by whether it has entries, while isEmpty goes down into the entries.
// Value(true) alone is not empty, yet {"verified": true} is, so isEmpty passes over that key: a
// block holding only its verification flag counts as having no data.
TEST(Truth, TruthyAndIsEmptyFollowTheKindRules) {
    struct Case {
        Value v;
        bool truthy, empty;
    } cases[] = {
        {Value(), false, true},
        {Value(true), true, false},
        {Value(false), false, true},
        {Value(0), false, true},
        {Value(-2), true, false},
        {Value(0.0), false, true},
        {Value(kNaN), true, false},  // NaN is true and not empty
        {Value(""), false, true},
        {Value(" "), true, false},
        {List{}, false, true},
        {J("[0, \"\", []]"), true, true},  // a list of empties is empty but truthy
        {J("[0, 1]"), true, false},
        {Record{}, false, true},
        {J(R"({"verified": true, "a": 0, "b": ""})"), true, true},
        {J(R"({"a": [0, ""]})"), true, true},
        {J(R"({"verified": true})"), true, true},
        {J(R"({"a": {"b": {"c": 0.5}}})"), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truthy(c.v), c.truthy) << toJSON(c.v);
        EXPECT_EQ(isEmpty(c.v), c.empty) << toJSON(c.v);
    }
    // A NaN inside a record counts as content, just as it does on its own.
    Record nan{{"a", kNaN}};
    EXPECT_FALSE(isEmpty(Value(nan)));
}

// or_ gives its first truthy argument, or the last one if none is truthy: or_(0, "") ends at the
// empty text, not at 0.
TEST(Truth, OrTruthyDefaultAndOrNil) {
    EXPECT_EQ(or_(0, ""), Value(""));
    EXPECT_EQ(or_(Value(), 5), Value(5));
    EXPECT_EQ(or_(Value(""), Value("x"), Value("y")), Value("x"));
    EXPECT_EQ(or_(List{}, Value(0.0)), Value(0.0));  // the last argument itself, not num()

    // The default stands in for a missing key only. A key that is present is judged by its own
    // value, so 1.0 gives true although the default is false.
    Record r{{"a", Value()}, {"b", 1.0}};
    EXPECT_FALSE(truthyDefault(r, "a", true));  // present null is false
    EXPECT_TRUE(truthyDefault(r, "b", false));
    EXPECT_TRUE(truthyDefault(r, "missing", true));
    EXPECT_FALSE(truthyDefault(r, "missing", false));

    // Falsy values turn to null. Others pass through with whole doubles made integers, which is
    // why the kind of 3.0 is checked as well as its value.
    EXPECT_TRUE(orNil(Value(0.0)).isNull());
    EXPECT_TRUE(orNil(Value("")).isNull());
    EXPECT_EQ(orNil(Value(3.0)), Value(3));
    EXPECT_TRUE(orNil(Value(3.0)).isInt());
}

// toInt takes integers, booleans and doubles without a fraction. It does not round 2.5 or parse
// the text "3"; those, like NaN and null, give a result that tests false.
TEST(Numbers, ToIntNumAndFloorDiv) {
    EXPECT_EQ(toInt(Value(3.0)), 3);
    EXPECT_EQ(toInt(Value(-3.0)), -3);
    EXPECT_EQ(toInt(Value(true)), 1);
    EXPECT_EQ(toInt(Value(7)), 7);
    EXPECT_FALSE(toInt(Value(2.5)));
    EXPECT_FALSE(toInt(Value(kNaN)));
    EXPECT_FALSE(toInt(Value("3")));
    EXPECT_FALSE(toInt(Value()));

    // iget turns both a missing key and a value of the wrong kind into 0, so a caller can't tell
    // them from a stored 0.
    Record r{{"n", 4.0}, {"s", "4"}};
    EXPECT_EQ(iget(r, "n"), 4);
    EXPECT_EQ(iget(r, "s"), 0);
    EXPECT_EQ(iget(r, "missing"), 0);

    // Whole doubles below 1e15 become integers; fractions and non-numbers come back as they were.
    EXPECT_TRUE(num(Value(3.0)).isInt());
    EXPECT_TRUE(num(Value(999999999999999.0)).isInt());
    EXPECT_TRUE(num(Value(1e15)).isDouble());  // the bound itself stays floating
    EXPECT_TRUE(num(Value(2.5)).isDouble());
    EXPECT_EQ(num(Value("x")), Value("x"));

    // The conversion reaches through records and lists and returns a new value. The last check
    // reads the input again to show that its numbers are still doubles.
    Value deep = J(R"({"a": [1, 2.5, {"b": 3}], "c": "t"})");
    Value d = numDeep(deep);
    EXPECT_TRUE(get(d, "a", 0).isInt());
    EXPECT_TRUE(get(d, "a", 1).isDouble());
    EXPECT_TRUE(get(d, "a", 2, "b").isInt());
    EXPECT_TRUE(get(deep, "a", 0).isDouble()) << "input must stay untouched";

    // A whole double matches an integer in the set, but 2.5 is not cut down to 2 and text is not
    // parsed.
    EXPECT_TRUE(inInts(Value(2.0), {1, 2}));
    EXPECT_FALSE(inInts(Value(2.5), {1, 2}));
    EXPECT_FALSE(inInts(Value("2"), {2}));

    // Plain C++ division rounds toward zero, so -7 / 2 would be -3. floorDiv rounds down to -4,
    // and leaves the exact -6 / 2 at -3. A negative divisor follows the same rule.
    EXPECT_EQ(floorDiv(7, 2), 3);
    EXPECT_EQ(floorDiv(-7, 2), -4);
    EXPECT_EQ(floorDiv(-6, 2), -3);
    EXPECT_EQ(floorDiv(7, -2), -4);
    EXPECT_EQ(clamp(-5, 0, 1440), 0);
    EXPECT_EQ(clamp(2000, 0, 1440), 1440);
}

// Null and booleans take Python's spelling, but numbers follow their own rules. Whole doubles
// below 1e15 print as integers, which also drops the sign of -0.0. Others switch to an exponent
// from 1e6 up and below 0.0001: 123456.5 stays plain, 1234567.5 becomes 1.2345675e+06.
TEST(Strings, PyStrRendersEveryScalarKind) {
    struct Case {
        Value v;
        const char* want;
    } cases[] = {
        {Value(), "None"},
        {Value(true), "True"},
        {Value(false), "False"},
        {Value(-12), "-12"},
        {Value(3.0), "3"},
        {Value(-0.0), "0"},
        {Value(2.5), "2.5"},
        {Value(12.5), "12.5"},
        {Value(1234567.5), "1.2345675e+06"},
        {Value(123456.5), "123456.5"},
        {Value(0.00001), "1e-05"},
        {Value(0.0001), "0.0001"},
        {Value(1e15), "1e+15"},
        {Value(-1e15), "-1e+15"},
        {Value(999999999999999.0), "999999999999999"},
        {Value(1e100), "1e+100"},
        {Value(0.1), "0.1"},
        {Value(kNaN), "NaN"},
        {Value(kInf), "+Inf"},
        {Value(-kInf), "-Inf"},
        {Value(" text "), " text "},
    };
    for (const auto& c : cases) EXPECT_EQ(pyStr(c.v), c.want) << toJSON(c.v);
}

// The no-break, ideographic and em spaces take several bytes each in UTF-8, so trimming single
// bytes would miss them. Space inside the text stays. For a number both strip and str give an
// empty text, where pyStr would render it.
TEST(Strings, StripRemovesUnicodeWhiteSpace) {
    EXPECT_EQ(strip(Value(" \t ab c\n")), "ab c");
    EXPECT_EQ(strip(Value("\u00a0\u3000Иван\u2003")), "Иван");
    EXPECT_EQ(strip(Value(5.0)), "");
    EXPECT_EQ(str(Value(5.0)), "");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(joinStr({"a", "b", "c"}, ", "), "a, b, c");
}

// Printable bytes become trimmed text; otherwise the whole list becomes two hex digits per byte,
// so 65, 10 gives 410a. Only the low 8 bits count: 321 is 256 + 65, hence "A". A single fraction
// or text element leaves the list as it was.
TEST(Strings, BytesStr) {
    struct Case {
        const char* in;
        Value want;
    } cases[] = {
        {"[65, 66, 32]", Value("AB")},
        {"[32, 65, 32]", Value("A")},
        {"[0, 171]", Value("00ab")},
        {"[65, 10]", Value("410a")},  // a control byte makes it hex
        {"[321]", Value("A")},        // low 8 bits
        {"[65.5]", J("[65.5]")},      // unchanged
        {"[65, \"B\"]", J("[65, \"B\"]")},
        {"[]", List{}},
        {"\"txt\"", Value("txt")},
        {"null", Value()},
        {"7", Value(7)},  // num()
    };
    for (const auto& c : cases) EXPECT_EQ(bytesStr(J(c.in)), c.want) << c.in;
    // Elements must be floating: engine-made integers are not bytes.
    List ints{Value(65), Value(66)};
    EXPECT_EQ(bytesStr(Value(ints)), Value(ints));
}

// Each step must fit the kind it meets: a key for a record, an index for a list. A negative index
// counts from the end, so in a list of three -1 is the last, -3 the first and -4 a miss. A miss
// gives null, and further steps from null stay null.
TEST(Access, GetWalksRecordsAndLists) {
    Value v = J(R"({"a": {"b": [10, 20, 30]}, "n": null})");
    EXPECT_EQ(get(v, "a", "b", 0), Value(10.0));
    EXPECT_EQ(get(v, "a", "b", -1), Value(30.0));
    EXPECT_EQ(get(v, "a", "b", -3), Value(10.0));
    EXPECT_TRUE(get(v, "a", "b", -4).isNull());
    EXPECT_TRUE(get(v, "a", "b", 3).isNull());
    EXPECT_TRUE(get(v, "a", 0).isNull());       // index into a record
    EXPECT_TRUE(get(v, "a", "b", "x").isNull()); // key into a list
    EXPECT_TRUE(get(v, "n", "x").isNull());
    EXPECT_TRUE(get(v, "missing", "x", 2).isNull());
    // With no steps the result is the argument itself, not a copy, so the addresses are equal.
    EXPECT_EQ(&get(v), &v);
    EXPECT_EQ(get(v.asRecord(), "a", "b", 1), Value(20.0));
    // An unsigned index must not be read as signed: size_t(-1) would then mean the last element
    // and give 30 in place of null.
    size_t i = 2;
    EXPECT_EQ(get(v, "a", "b", i), Value(30.0));
    EXPECT_TRUE(get(v, "a", "b", size_t(-1)).isNull());  // a huge unsigned index is out of range
}

// pick tries the suffix _2, then _1, then the bare name, and passes over blocks that isEmpty finds
// empty. Here x_2 holds only 0, "" and the verification flag, so x_1 wins over x. For y the null
// y_2 is skipped and the bare key is left.
TEST(Access, PickPrefersSecondGenerationUnlessEmpty) {
    Value r = J(R"({"x_2": {"a": 0, "b": "", "verified": true}, "x_1": {"a": 1}, "x": {"a": 2},
                    "y": {"a": 3}, "y_2": null, "z_1": [0]})");
    Picked p = pick(r, "x");
    EXPECT_EQ(p.key, "x_1");
    EXPECT_EQ(get(p.value(), "a"), Value(1.0));
    p = pick(r, "y");
    EXPECT_EQ(p.key, "y");
    // The list [0] is empty by the same rule, so nothing is found: the result tests false, with an
    // empty key and a null value.
    p = pick(r, "z");
    EXPECT_FALSE(p);
    EXPECT_EQ(p.key, "");
    EXPECT_TRUE(p.value().isNull());
    Value r2 = J(R"({"x_2": {"a": 5}, "x_1": {"a": 1}})");
    EXPECT_EQ(pick(r2, "x").key, "x_2");
    EXPECT_FALSE(pick(Value(3), "x"));
}

// recs brings every shape to a list. A record without "records" is itself the one entry; under
// "records", a falsy value gives no entries, text is decoded as base64, and a lone record or true
// is wrapped. Text that fails to decode gives an empty list, not an error. Outside "records", text
// is wrapped undecoded.
TEST(Access, RecsOfEveryBlockShape) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"null", "[]"},
        {"[1, 2]", "[1,2]"},
        {R"({"x": 1})", R"([{"x":1}])"},
        {R"({"records": null})", "[]"},
        {R"({"records": [{"a": 1}]})", R"([{"a":1}])"},
        {R"({"records": "AAE="})", "[0,1]"},
        {R"({"records": "////"})", "[255,255,255]"},
        {R"({"records": ""})", "[]"},
        {R"({"records": "not base64!"})", "[]"},
        {R"({"records": "AAE"})", "[]"},  // padding is required
        {R"({"records": 0})", "[]"},
        {R"({"records": {"a": 1}})", R"([{"a":1}])"},
        {R"({"records": true})", "[true]"},
        {R"("text")", R"(["text"])"},
        {"4", "[4]"},
    };
    for (const auto& c : cases) {
        Value in = J(c.in);
        Recs r = recs(in);
        EXPECT_EQ(toJSON(Value(r.list())), c.want) << c.in;
    }
    // Decoded bytes are doubles, like parsed JSON numbers, which is the form bytesStr needs to see
    // them as bytes.
    Value b = J(R"({"records": "AAE="})");
    EXPECT_TRUE(recs(b)[0].isDouble());
}

// The offset is taken off to reach UTC: 08:15 at +02:00 is 06:15Z, and 01:15 at -02:30 is 03:45Z.
// A time without a zone is read as UTC and a bare date as its midnight. Impossible dates are
// refused, not carried over into the next month.
TEST(Time, ParseTSLayoutsAndZones) {
    struct Case {
        const char* in;
        const char* want;  // nullptr: not ok
    } cases[] = {
        {"2024-03-01T08:15:00+02:00", "2024-03-01T06:15:00Z"},
        {"2024-03-01T01:15:00-02:30", "2024-03-01T03:45:00Z"},
        {"2024-03-01T06:15:00Z", "2024-03-01T06:15:00Z"},
        {"2024-03-01T06:15:00.25Z", "2024-03-01T06:15:00.250000Z"},
        {"2024-03-01T06:15:00,5Z", "2024-03-01T06:15:00.500000Z"},
        {"2024-03-01T06:15:00.1234567891Z", "2024-03-01T06:15:00.123456Z"},  // truncated, not rounded
        {"2024-03-01T06:15:00.9999999Z", "2024-03-01T06:15:00.999999Z"},
        {"2024-03-01T06:15:00", "2024-03-01T06:15:00Z"},
        {"2024-03-01T06:15:00.5", "2024-03-01T06:15:00.500000Z"},
        {"2024-03-01", "2024-03-01T00:00:00Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"2024-02-29", "2024-02-29T00:00:00Z"},
        {"2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00Z"},
        {"2023-02-29", nullptr},
        {"2024-13-01", nullptr},
        {"2024-03-01T24:00:00Z", nullptr},
        {"2024-03-01 06:15:00Z", nullptr},
        {"2024-03-01T06:15Z", nullptr},
        {"2024-03-01T06:15:00+0200", nullptr},
        {"2024-03-01T06:15:00Zjunk", nullptr},
        {"2024-3-1", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto t = parseTS(Value(c.in));
        // These rows must be refused. The loop moves on here because there is no instant to
        // render.
        if (!c.want) {
            EXPECT_FALSE(t) << c.in;
            continue;
        }
        // Fatal on purpose: the next line dereferences t.
        ASSERT_TRUE(t) << c.in;
        EXPECT_EQ(iso(*t), c.want) << c.in;
    }
    EXPECT_FALSE(parseTS(Value(5.0)));
    EXPECT_FALSE(parseTS(Value()));
    // A default Instant is the start of year 1, not the Unix epoch.
    EXPECT_TRUE(Instant{}.isZero());
    EXPECT_EQ(iso(Instant{}), "0001-01-01T00:00:00Z");
}

// The seconds field counts from the Unix epoch, and the calendar functions work in UTC.
TEST(Time, IsoDateAndCalendar) {
    Instant t = *parseTS("2024-03-01T06:15:00Z");
    EXPECT_EQ(dateISO(t), "2024-03-01");
    EXPECT_EQ(t.sec, 1709273700);
    EXPECT_EQ(weekday(t), 5);  // Friday
    EXPECT_EQ(iso(dayStart(t)), "2024-03-01T00:00:00Z");
    // 06:15 is minute 375 of the day, so going back 376 lands on the last minute of the day
    // before, a leap day.
    EXPECT_EQ(iso(t + minute(-376)), "2024-02-29T23:59:00Z");
    // Unlike parseTS, fromCivil carries fields that are out of range: month 13 is January of the
    // next year, and day 0 the last day of the month before.
    EXPECT_EQ(iso(fromCivil(2024, 13, 1)), "2025-01-01T00:00:00Z");
    EXPECT_EQ(iso(fromCivil(2024, 3, 0)), "2024-02-29T00:00:00Z");
    // Any fraction that isn't zero brings out six digits, even when 500 ns leaves them all zero. A
    // negative count borrows from the seconds: -1000 ns is one microsecond before the epoch.
    EXPECT_EQ(iso(Instant::fromUnix(0, 500)), "1970-01-01T00:00:00.000000Z");
    EXPECT_EQ(iso(Instant::fromUnix(0, -1000)), "1969-12-31T23:59:59.999999Z");
    // The years written four digits wide at once, and those around them.
    EXPECT_EQ(iso(fromCivil(9999, 12, 31, 23, 59, 59)), "9999-12-31T23:59:59Z");
    EXPECT_EQ(iso(fromCivil(10000, 1, 1)), "10000-01-01T00:00:00Z");
    // Years are padded to four digits, with a minus sign in front of the padding.
    EXPECT_EQ(iso(fromCivil(0, 1, 1, 7, 8, 9)), "0000-01-01T07:08:09Z");
    EXPECT_EQ(iso(fromCivil(-1, 1, 1)), "-0001-01-01T00:00:00Z");
    Civil c = toCivil(*parseTS("1999-12-31T23:59:58Z"));
    EXPECT_EQ(c.year, 1999);
    EXPECT_EQ(c.month, 12);
    EXPECT_EQ(c.day, 31);
    EXPECT_EQ(c.hour, 23);
    EXPECT_EQ(c.minute, 59);
    EXPECT_EQ(c.second, 58);
}

// The span is first cut to whole seconds toward zero, then divided by 60 rounding down. So -0.5 s
// becomes 0 and gives 0, and -60.5 s becomes -60 and gives -1, but -90 s gives -2.
TEST(Time, MinsTruncatesThenFloors) {
    Instant a = *parseTS("2024-03-01T06:00:00Z");
    struct Case {
        int64_t ns;
        int64_t want;
    } cases[] = {
        {59'000'000'000, 0},   {60'000'000'000, 1},    {-30'000'000'000, -1},
        {-90'000'000'000, -2}, {-60'000'000'000, -1},  {119'999'999'999, 1},
        {-500'000'000, 0},     {-60'500'000'000, -1},  {86'400'000'000'000, 1440},
    };
    for (const auto& c : cases) EXPECT_EQ(mins(a, a + Duration(c.ns)), c.want) << c.ns;
    // Across centuries the count stays exact.
    EXPECT_EQ(mins(Instant{}, *parseTS("0002-01-01")), 365 * 1440);
    // This span of about 2023 years is more than a signed 64-bit count of nanoseconds can hold
    // (about 292 years), yet the result must keep its sign.
    EXPECT_EQ(mins(a, Instant{}) < 0, true);
}

// The hours round down and the minutes stay between 0 and 59, so -30 is -1 hour plus 30 minutes,
// written "-1:30". Hours don't wrap at 24.
TEST(Time, HmfFloorsTheHours) {
    struct Case {
        int64_t m;
        const char* want;
    } cases[] = {{75, "1:15"}, {0, "0:00"}, {600, "10:00"}, {-30, "-1:30"}, {-90, "-2:30"}, {-60, "-1:00"}, {1440, "24:00"}};
    for (const auto& c : cases) EXPECT_EQ(hmf(c.m), c.want) << c.m;
}

TEST(Ordering, SortByStrIsStableBothWays) {
    Value l = J(R"([{"t": "b", "i": 1}, {"t": "a", "i": 2}, {"i": 3}, {"t": "b", "i": 4}, 7, {"t": "a", "i": 5}])");
    List asc = l.asList();
    sortByStr(asc, byTime("t"));
    std::string order;
    for (const auto& e : asc) order += pyStr(num(get(e, "i"))) + ",";
    EXPECT_EQ(order, "3,None,2,5,1,4,");  // missing key and non-record sort as ""

    // Descending is not the ascending result turned round: equal keys keep their input order, so 1
    // still comes before 4 and 2 before 5.
    List desc = l.asList();
    sortByStr(desc, byTime("t"), true);
    order.clear();
    for (const auto& e : desc) order += pyStr(num(get(e, "i"))) + ",";
    EXPECT_EQ(order, "1,4,2,5,3,None,");

    // Bytes are compared with no regard to language: "Z" is 0x5A, "z" is 0x7A, and "Ä" starts with
    // 0xC3 in UTF-8.
    std::vector<Record> rs{Record{{"k", "z"}}, Record{{"k", "Z"}}, Record{{"k", "Ä"}}};
    sortByStr(rs, [](const Record& r) { return std::string(str(r.at("k"))); });
    EXPECT_EQ(str(rs[0].at("k")), "Z");  // byte order
    EXPECT_EQ(str(rs[1].at("k")), "z");
    EXPECT_EQ(str(rs[2].at("k")), "Ä");
}

// Lists already in order, or in the opposite order, take a shorter way:
// each must come out as a stable sort leaves it, equal keys in their order.
TEST(Ordering, SortByKeyMatchesStableSortOnOrderedInput) {
    // Keys such as "ddcba" and "dcbaa" fall but hold a tie, where simply reversing the list would
    // swap the equal pair. "abab" and its like are in neither order.
    const char* cases[] = {"", "a", "abcd", "aabbc", "dcba", "ddcba", "dcbaa", "abab", "baab", "cbacba", "aaaa"};
    for (const char* keys : cases) {
        for (bool reverse : {false, true}) {
            std::vector<std::pair<char, int>> items, want;
            // The second member is the starting position, so comparing whole pairs shows up equal
            // keys that changed places.
            for (int i = 0; keys[i]; ++i) items.emplace_back(keys[i], i);
            want = items;
            // For descending order the operands are swapped, not the result negated: equal keys
            // must compare as not less either way, or the comparison breaks the rules of
            // std::stable_sort.
            std::stable_sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
                return reverse ? b.first < a.first : a.first < b.first;
            });
            sortByKey(
                items, [](const std::pair<char, int>& e) { return e.first; }, reverse);
            EXPECT_EQ(items, want) << keys << (reverse ? " descending" : " ascending");
        }
    }
}

// Equal content must give equal text: keys come out sorted, and 3 and 3.0 are both written as 3.
TEST(Ordering, CanonIgnoresIntegerVersusDouble) {
    Record a{{"b", 3}, {"a", "x"}};
    Record b{{"a", "x"}, {"b", 3.0}};
    EXPECT_EQ(canon(a), R"({"a":"x","b":3})");
    EXPECT_EQ(canon(a), canon(b));

    // canonList writes what canon of the list would, into a reused text.
    const Value three(3.0), text("a\"b,c"), none, rec(a);
    // The old text shows that canonList replaces what the string holds and does not append to it,
    // for an empty list too.
    std::string key = "left over";
    canonList(key, {three, text, none, rec});
    EXPECT_EQ(key, canon(Value(List{three, text, none, rec})));
    EXPECT_EQ(key, R"([3,"a\"b,c",null,{"a":"x","b":3}])");
    canonList(key, {});
    EXPECT_EQ(key, "[]");
}

// safe turns an exception into a warning in the record plus a log line. Nothing is rolled back, so
// "partial", set before the throw, remains. The "warnings" value that isn't a list is replaced by
// one.
TEST(Safe, FailureLeavesOneWarningAndKeepsEarlierKeys) {
    std::vector<std::string> logged;
    setLogSink([&](const std::string& line) { logged.push_back(line); });
    Record s{{"kind", "card"}, {"warnings", "not a list"}};
    // The return type is spelled out because a body that only throws would be deduced as void.
    auto r = safe(s, "Дни", [&]() -> int {
        s.set("partial", 1);
        throw std::runtime_error("boom");
    });
    EXPECT_FALSE(r);
    ASSERT_TRUE(s.at("warnings").isList());
    ASSERT_EQ(s.at("warnings").asList().size(), 1u);
    EXPECT_EQ(str(s.at("warnings").asList()[0]), "Секция „Дни“ не можа да се обработи: boom");
    EXPECT_EQ(s.at("partial"), Value(1));
    EXPECT_EQ(s.at("kind"), Value("card"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "section Дни: boom");

    // A wrong-kind access is caught like any other failure.
    bool ok = safe(s, "X", [&] { (void)s.at("kind").asList(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.at("warnings").asList().size(), 2u);

    // On success the body's value is handed back and the warnings stay at two.
    auto good = safe(s, "Y", [] { return std::string("v"); });
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, "v");
    EXPECT_EQ(s.at("warnings").asList().size(), 2u);
    // The sink refers to the local vector logged, so it must be gone before that vector is.
    setLogSink(nullptr);
}

// Known codes give letters and unknown ones upper-case hex: 60 is 0x3C and 300 is 0x12C. Zero
// gives a dash and null an empty text, while text and fractions are rendered as they are.
TEST(SmallDecoders, NationRegIdHolder) {
    EXPECT_EQ(nation(Value(7.0)), "BG");
    EXPECT_EQ(nation(Value(60.0)), "0x3C");
    EXPECT_EQ(nation(Value(0.0)), "—");
    EXPECT_EQ(nation(Value(0xFD)), "EC");
    EXPECT_EQ(nation(Value(0x38)), "0x38");
    EXPECT_EQ(nation(Value(300.0)), "0x12C");
    EXPECT_EQ(nation(Value()), "");
    EXPECT_EQ(nation(Value("BG")), "BG");
    EXPECT_EQ(nation(Value(2.5)), "2.5");

    // The nation is added in brackets only when there is one to show, so code 0 adds no dash.
    // Without a number the result is empty, whatever the nation.
    EXPECT_EQ(regID(J(R"({"vehicle_registration_number": " CA1234AB ", "vehicle_registration_nation": 7})")),
              "CA1234AB (BG)");
    EXPECT_EQ(regID(J(R"({"vehicle_registration_number": "CA1234AB", "vehicle_registration_nation": 0})")),
              "CA1234AB");
    EXPECT_EQ(regID(J(R"({"vehicle_registration_number": "CA1234AB"})")), "CA1234AB");
    EXPECT_EQ(regID(J(R"({"vehicle_registration_number": "  ", "vehicle_registration_nation": 7})")), "");
    EXPECT_EQ(regID(Value("x")), "");

    // Each part is trimmed and an empty one dropped, so no stray space is left.
    EXPECT_EQ(holder(J(R"({"holder_first_names": " Иван ", "holder_surname": "Петров"})")), "Иван Петров");
    EXPECT_EQ(holder(J(R"({"holder_first_names": "", "holder_surname": "Петров"})")), "Петров");
    EXPECT_EQ(holder(J(R"({"holder_first_names": "Иван"})")), "Иван");
    EXPECT_EQ(holder(Value(1)), "");

    // A code outside the table falls back to its pyStr text, which is why null shows as "None"
    // here but as an empty text in nation.
    EXPECT_EQ(lookup(equipmentTypeTable(), Value(1.0)), "Шофьорска карта");
    EXPECT_EQ(lookup(equipmentTypeTable(), Value(99.0)), "99");
    EXPECT_EQ(lookup(equipmentTypeTable(), Value()), "None");
}

// The number comes from the nested full_card_number if there is one, else from the record itself;
// the generation is read from the outer record. A blank number makes the whole result null.
TEST(SmallDecoders, CardNo) {
    Value full = J(R"({"generation": 2, "full_card_number": {"card_type": 1, "card_issuing_member_state": 7,
                       "card_number": " BG12345678 "}})");
    EXPECT_EQ(toJSON(cardNo(full)),
              R"({"generation":2,"nation":"BG","number":"BG12345678","type":"Шофьорска карта"})");
    EXPECT_TRUE(cardNo(full).asRecord().at("generation").isInt());

    Value flat = J(R"({"card_issuing_member_state": 60, "card_number": "X1"})");
    EXPECT_EQ(toJSON(cardNo(flat)), R"({"generation":null,"nation":"0x3C","number":"X1","type":"None"})");

    EXPECT_TRUE(cardNo(J(R"({"full_card_number": {"card_number": "  "}})")).isNull());
    EXPECT_TRUE(cardNo(Value("x")).isNull());
    // Caught by hand to compare the message, since safe puts that text into its warning. FAIL
    // covers the case where nothing is thrown.
    try {
        cardNo(J(R"({"full_card_number": "BG1"})"));
        FAIL() << "expected a failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "full_card_number is not an object");
    }
}

// A geo_coordinates key is used even if it holds the wrong kind, with no return to the outer
// fields. Both coordinates must be present, and 0, 0 counts as no position, though a single 0 is
// valid.
TEST(SmallDecoders, GeoAndVerified) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {R"({"latitude": 42.5, "longitude": 23})", R"({"lat":42.5,"lon":23})"},
        {R"({"geo_coordinates": {"latitude": 0, "longitude": 23.25}, "latitude": 1})", R"({"lat":0,"lon":23.25})"},
        {R"({"geo_coordinates": 5, "latitude": 1, "longitude": 1})", "null"},
        {R"({"latitude": 0, "longitude": 0})", "null"},
        {R"({"latitude": null, "longitude": 1})", "null"},
        {R"({"latitude": 1})", "null"},
        {"[1, 2]", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(toJSON(geo(J(c.in))), c.want) << c.in;
    Value g = geo(J(R"({"latitude": 42, "longitude": 23})"));
    EXPECT_TRUE(get(g, "lat").isInt());

    // The flag must be true inside a record; a bare true is not enough.
    EXPECT_TRUE(isVerified(J(R"({"verified": true})")));
    EXPECT_FALSE(isVerified(J(R"({"verified": false})")));
    EXPECT_FALSE(isVerified(J("{}")));
    EXPECT_FALSE(isVerified(J("true")));
}

// Entries of the wrong kind are skipped, not turned into empty records: "x" drops out of three
// days, and 3 out of the segments.
TEST(KindViews, DefaultsForWrongKinds) {
    Value v = J(R"({"days": [{"date": "2024-03-01", "segments": [{"a": 1}, 3]}, "x", {"date": "b"}]})");
    EXPECT_EQ(daysOf(v.asRecord()).size(), 2u);
    EXPECT_EQ(segsOf(*daysOf(v.asRecord())[0]).size(), 1u);
    EXPECT_TRUE(orRecord(Value(3)).empty());
    EXPECT_TRUE(orList(Value("x")).empty());
    EXPECT_TRUE(listM(Value(3)).empty());
    // daysOf points into the record it is given, so setting a field changes days itself. The
    // second day returned is at index 2 of the list, as "x" still holds index 1.
    Record days = v.asRecord();
    for (Record* d : daysOf(days)) d->set("seen", true);
    EXPECT_EQ(get(days, "days", 2, "seen"), Value(true));
}
