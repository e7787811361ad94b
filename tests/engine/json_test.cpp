// The JSON reader and writer every answer goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/json.h"

using kv::Value;

TEST(JsonWrite, NumbersAsTheDecoderAndPageExpect) {
    struct Case {
        Value v;
        const char* text;
    } cases[] = {
        {Value(3.0), "3"},
        {Value(-0.0), "0"},
        {Value(int64_t(-42)), "-42"},
        {Value(2.5), "2.5"},
        {Value(0.1), "0.1"},
        {Value(1e20), "100000000000000000000"},
        {Value(1e21), "1e+21"},
        {Value(123456789012345678.0), "123456789012345680"},
        {Value(0.000001), "0.000001"},
        {Value(1e-7), "1e-7"},
        {Value(-2.5e-10), "-2.5e-10"},
        {Value(1.5e300), "1.5e+300"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::toJSON(c.v), c.text);
}

TEST(JsonWrite, StringsEscapedOnlyWhereNeeded) {
    struct Case {
        std::string in, out;
        bool html;
    } cases[] = {
        {"plain ÄБ😀", "\"plain ÄБ😀\"", false},
        {"</script>&", "\"</script>&\"", false},
        {"</script>&", "\"\\u003c/script\\u003e\\u0026\"", true},
        {"q\"b\\n\nr\rt\t", "\"q\\\"b\\\\n\\nr\\rt\\t\"", false},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\"", false},
        {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\"", false},
        {"bad \xFF\xC3", "\"bad \\ufffd\\ufffd\"", false},  // invalid UTF-8 never goes out raw
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\"", false},  // an encoded surrogate is invalid
    };
    for (const auto& c : cases) {
        kv::JsonWriteOptions o;
        o.escapeHTML = c.html;
        EXPECT_EQ(kv::toJSON(Value(c.in), o), c.out) << c.in;
    }
}

// Long plain stretches are copied several bytes at a time: a byte that needs
// escaping is still found at every place in such a stretch, and the bytes
// that need none (DEL, two-byte UTF-8) stay as they are.
TEST(JsonWrite, StringsEscapedAtAnyPlaceInALongText) {
    const std::string specials[] = {"\"", "\\", std::string("\0", 1), "\x1f", "\n", "\x7f",
                                    "\xD0\x91", "\xE2\x80\xA8", "\xFF", "\xC3", "\xED\xA0\x80", "😀"};
    for (const std::string& special : specials) {
        const std::string alone = kv::toJSON(Value(special));
        const std::string escaped = alone.substr(1, alone.size() - 2);
        for (size_t before = 0; before <= 17; ++before) {
            const std::string head(before, 'a'), tail(19 - before, 'z');
            EXPECT_EQ(kv::toJSON(Value(head + special + tail)), "\"" + head + escaped + tail + "\"")
                << "byte " << int(static_cast<unsigned char>(special[0])) << " after " << before;
        }
    }
}

TEST(JsonWrite, RecordKeysInByteOrder) {
    kv::Record r;
    r.set("b", 1);
    r.set("a", kv::List{Value(), true, "x"});
    r.set("B", kv::Record{});
    r.set("é", 2);  // bytes above ASCII sort last
    EXPECT_EQ(kv::toJSON(Value(r)), "{\"B\":{},\"a\":[null,true,\"x\"],\"b\":1,\"é\":2}");
}

TEST(JsonRead, NumbersAreDoublesAndTextsDecode) {
    Value v;
    ASSERT_TRUE(kv::parseJSON(" {\"n\":3,\"f\":-1.5e2,\"s\":\"\\u00e9\\ud83d\\ude00\\/\",\"l\":[true,null],\"n\":4} ", v));
    const kv::Record& r = v.asRecord();
    EXPECT_TRUE(r.at("n").isDouble());
    EXPECT_EQ(r.at("n").asDouble(), 4.0);  // a repeated key keeps the last value
    EXPECT_EQ(r.at("f").asDouble(), -150.0);
    EXPECT_EQ(r.at("s").asString(), "é😀/");
    EXPECT_EQ(r.at("l"), Value(kv::List{true, Value()}));
    EXPECT_EQ(kv::toJSON(v), "{\"f\":-150,\"l\":[true,null],\"n\":4,\"s\":\"é😀/\"}");
}

// Strings and keys are scanned eight bytes at a time: an escape, a closing
// quote or a control character is found at every place in a long stretch,
// and bytes above ASCII pass as they are.
TEST(JsonRead, StringsAndKeysReadAtAnyPlaceInALongText) {
    struct Special {
        std::string text, read;
    } specials[] = {{"\\\"", "\""}, {"\\\\", "\\"}, {"\\n", "\n"}, {"\\u00e9", "\xC3\xA9"},
                    {"\xD0\x91", "\xD0\x91"}, {"\x7f", "\x7f"}, {"", ""}};
    for (const Special& sp : specials) {
        for (size_t before = 0; before <= 17; ++before) {
            const std::string head(before, 'a'), tail(19 - before, 'z');
            const std::string text = head + sp.text + tail;
            Value v;
            ASSERT_TRUE(kv::parseJSON("{\"" + text + "\":\"" + text + "\"}", v)) << text;
            const kv::Record& r = v.asRecord();
            ASSERT_EQ(r.size(), 1u) << text;
            EXPECT_EQ(r.begin()->first, head + sp.read + tail) << text;
            EXPECT_EQ(r.begin()->second, Value(head + sp.read + tail)) << text;
        }
    }
    for (size_t before = 0; before <= 17; ++before) {
        const std::string head(before, 'a'), tail(19 - before, 'z');
        for (const std::string& bad : {head + "\x01" + tail + "\"", head + "\n" + tail + "\"", head + tail}) {
            Value v(7);
            kv::JsonError err;
            EXPECT_FALSE(kv::parseJSON("\"" + bad, v, &err)) << bad;
            EXPECT_EQ(err.offset, bad.find_first_of(std::string("\x01\n", 2)) == std::string::npos
                                      ? bad.size() + 1
                                      : before + 1)
                << bad;
            EXPECT_EQ(v, Value(7));
        }
    }
}

TEST(JsonRead, MalformedInputIsRefusedWithAnOffset) {
    const char* bad[] = {"", "{", "[1,]", "{\"a\" 1}", "{\"a\":1}x", "01", "1.", "-", "\"\\x\"", "\"a\nb\"",
                         "tru", "nul", "[1 2]", "{1:2}", "\"\\u12\"", "1e400"};
    for (const char* text : bad) {
        Value v(7);
        kv::JsonError err;
        EXPECT_FALSE(kv::parseJSON(text, v, &err)) << text;
        EXPECT_FALSE(err.message.empty());
        EXPECT_EQ(v, Value(7)) << text;  // untouched on failure
    }
    std::string deep(100000, '[');
    Value v;
    kv::JsonError err;
    EXPECT_FALSE(kv::parseJSON(deep, v, &err));
    EXPECT_EQ(err.message, "nesting too deep");
    // A lone surrogate becomes U+FFFD rather than invalid UTF-8.
    ASSERT_TRUE(kv::parseJSON("\"\\ud800x\"", v));
    EXPECT_EQ(v.asString(), "\xEF\xBF\xBDx");
}

TEST(JsonRead, ByteListsOnlyUnderTheirKeysAndOnlyOfPlainBytes) {
    constexpr std::string_view keys[] = {"s", "u"};
    const kv::JsonReadOptions opt{keys};
    struct Case {
        const char* text;
        bool bytes;
    } cases[] = {
        {"[0,1,99,255]", true}, {"[ 7 , 8 ]", true},  {"[5]", true},     {"[]", false},      {"[256]", false},
        {"[1,2.5]", false},     {"[1e2]", false},     {"[-1]", false},   {"[1,null]", false}, {"[1,[2]]", false},
        {"[1000]", false},      {"[10.0]", false},    {"[\"1\"]", false},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string("{\"s\":") + c.text + ",\"t\":" + c.text + ",\"u\":" + c.text + "}";
        Value v, plain;
        ASSERT_TRUE(kv::parseJSON(text, v, nullptr, opt)) << c.text;
        ASSERT_TRUE(kv::parseJSON(text, plain)) << c.text;
        EXPECT_EQ(v.asRecord().at("s").isBytes(), c.bytes) << c.text;
        EXPECT_EQ(v.asRecord().at("u").isBytes(), c.bytes) << c.text;
        EXPECT_TRUE(v.asRecord().at("t").isList()) << c.text;  // another key: as always
        // Written back, a byte list is the list it was read from.
        EXPECT_EQ(kv::toJSON(v), kv::toJSON(plain)) << c.text;
    }
    // Malformed lists are refused under the key as anywhere.
    for (const char* bad : {"{\"s\":[1,2}", "{\"s\":[01]}", "{\"s\":[1,]}", "{\"s\":[1"}) {
        Value v(7);
        EXPECT_FALSE(kv::parseJSON(bad, v, nullptr, opt)) << bad;
        EXPECT_EQ(v, Value(7)) << bad;
    }
}
