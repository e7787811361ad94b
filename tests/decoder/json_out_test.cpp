// The decoder's JSON writer: commas and nesting, the number and text rules
// of the Value writer, cutting a damaged part back out, the late flag, the
// members written out of order, and a key out of order stopping a debug build.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "decoder/json_out.h"

namespace {

using ddd::JsonFields;
using ddd::JsonOut;

TEST(JsonOut, PutsCommasBetweenMembersAndItems) {
    JsonOut w;
    w.beginObject();
    w.key("a").beginArray();
    w.integer(1);
    w.beginObject();
    w.endObject();
    w.beginArray();
    w.endArray();
    w.text("x");
    w.endArray();
    w.field("b", nullptr).field("c", true).field("d", std::optional<int>());
    w.key("e").beginObject();
    w.field("f", 2);
    w.endObject();
    w.endObject();
    EXPECT_EQ(w.str(), R"({"a":[1,{},[],"x"],"b":null,"c":true,"d":null,"e":{"f":2}})");
}

// A list of bytes reads as the same numbers one by one would: every value
// 0..255, empty, after a key and after another item.
TEST(JsonOut, ByteNumbersAreTheIntegersInAnArray) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    for (size_t n : {size_t(0), size_t(1), size_t(256)}) {
        JsonOut one, each;
        for (JsonOut* w : {&one, &each}) {
            w->beginObject();
            w->key("a").beginArray();
            w->integer(7);
        }
        one.byteNumbers(all.data(), n);
        each.beginArray();
        for (size_t i = 0; i < n; ++i) each.integer(all[i]);
        each.endArray();
        for (JsonOut* w : {&one, &each}) {
            w->endArray();
            w->key("b");
        }
        one.byteNumbers(all.data() + 250, n ? 6 : 0);
        each.beginArray();
        for (size_t i = 0; i < (n ? 6u : 0u); ++i) each.integer(all[250 + i]);
        each.endArray();
        for (JsonOut* w : {&one, &each}) w->endObject();
        EXPECT_EQ(one.str(), each.str()) << n;
    }
}

// Numbers and strings come out exactly as the Value writer prints the same
// values (integers as integers, doubles by the shortest form).
TEST(JsonOut, WritesNumbersAndTextAsTheValueWriter) {
    const double doubles[] = {0.0, -0.0, 0.1, 42.7, -8.25, 1e-7, 1.5e-6, 1e21, 123456789.125,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double d : doubles) {
        JsonOut w;
        w.number(d);
        EXPECT_EQ(w.str(), kv::toJSON(kv::Value(d))) << d;
    }
    for (int64_t i : {int64_t(0), int64_t(-1), int64_t(4294967295), std::numeric_limits<int64_t>::min()}) {
        JsonOut w;
        w.integer(i);
        EXPECT_EQ(w.str(), kv::toJSON(kv::Value(i))) << i;
    }
    const std::string texts[] = {"", "plain", "q\"b\\s/", "\n\r\t\x01\x1f", "Иванов", "\xE2\x80\xA8\xE2\x80\xA9",
                                 "bad \xC3\x28 \xFF", std::string("nul\0in", 6), "<&>"};
    for (const std::string& s : texts) {
        JsonOut w;
        w.text(s);
        EXPECT_EQ(w.str(), kv::toJSON(kv::Value(s))) << s;
    }
}

// Bytes as Base64 text: the test vectors of RFC 4648, in an array after
// another item as everywhere else.
TEST(JsonOut, Base64IsTheTextOfTheEncoding) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const auto& [bytes, encoded] : vectors) {
        JsonOut w;
        w.beginArray();
        w.integer(1);
        w.base64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        w.endArray();
        EXPECT_EQ(w.str(), "[1,\"" + encoded + "\"]") << encoded;
    }
}

// A part cut back out leaves no trace: no comma, no key.
TEST(JsonOut, RewindCutsAPartOutCleanly) {
    JsonOut w;
    w.beginObject();
    w.key("a").beginArray();
    w.integer(1);
    const JsonOut::Mark inList = w.mark();
    w.integer(2);
    w.beginObject();
    w.field("x", 1);
    w.rewind(inList);
    w.integer(3);
    w.endArray();
    const JsonOut::Mark inObject = w.mark();
    w.key("b").beginObject();
    w.field("y", 2);
    w.rewind(inObject);
    w.field("b", 4);
    w.endObject();
    EXPECT_EQ(w.str(), R"({"a":[1,3],"b":4})");
}

TEST(JsonOut, LateFlagTakesItsPlaceAmongTheKeys) {
    struct Case {
        std::vector<std::string> keys;
        const char* want;
    };
    const Case cases[] = {
        {{"a", "z"}, R"({"a":1,"verified":false,"z":1})"},
        {{"a", "b"}, R"({"a":1,"b":1,"verified":false})"},
        {{"x", "y"}, R"({"verified":false,"x":1,"y":1})"},
        {{}, R"({"verified":false})"},
    };
    for (const Case& c : cases) {
        JsonOut w;
        w.flagNextObject("verified");
        w.beginObject();
        for (const std::string& k : c.keys) {
            w.key(k).beginObject();  // a nested object takes no flag
            w.endObject();
        }
        w.endObject();
        std::string want = c.want;
        for (size_t p; (p = want.find(":1")) != std::string::npos;) want.replace(p, 2, ":{}");
        EXPECT_EQ(w.str(), want);
        ASSERT_NE(w.flagOffset(), JsonOut::npos);
        EXPECT_EQ(w.str().substr(w.flagOffset(), 5), "false");
    }
}

TEST(JsonFields, WritesMembersByKeyWhateverTheOrderRead) {
    JsonFields g;
    put(g.add("zeta"), "z");
    put(g.add("alpha"), 1.5);
    put(g.add("mid"), false);
    EXPECT_TRUE(g.has("mid"));
    EXPECT_FALSE(g.has("verified"));
    JsonOut w;
    g.writeTo(w, "verified");
    EXPECT_EQ(w.str(), R"({"alpha":1.5,"mid":false,"verified":false,"zeta":"z"})");
    EXPECT_EQ(w.str().substr(w.flagOffset(), 5), "false");
}

#ifndef NDEBUG
TEST(JsonOutDeathTest, KeyOutOfOrderStopsADebugBuild) {
    EXPECT_DEATH(
        {
            JsonOut w;
            w.beginObject();
            w.field("b", 1).field("a", 2);
        },
        "key \"a\" written after \"b\"");
    EXPECT_DEATH(
        {
            JsonOut w;
            w.beginObject();
            w.field("a", 1).field("a", 2);
        },
        "written after");
}

// Keys are checked eight bytes at a time: a byte that is not part of a plain
// name stops the build at any place, and every plain byte passes.
TEST(JsonOutDeathTest, KeyThatIsNotAPlainNameStopsADebugBuild) {
    std::string all;
    for (char c = 0x21; c < 0x7F; ++c)
        if (c != '"' && c != '\\') all += c;
    JsonOut w;
    w.beginObject();
    char first = 'A';  // keys in order
    for (size_t n = 1; n <= all.size(); n += 7) w.field(std::string(1, first++) + all.substr(0, n), 1);
    w.endObject();
    for (const char bad : {' ', '"', '\\', '\x1f', '\x7f', '\x80', '\xd0'}) {
        for (const size_t at : {0, 7, 8, 15, 16}) {
            std::string key = "abcdefghijklmnopq";
            key[at] = bad;
            EXPECT_DEATH(
                {
                    JsonOut o;
                    o.beginObject();
                    o.field(key, 1);
                },
                "is not a plain name")
                << int(static_cast<unsigned char>(bad)) << " at " << at;
        }
    }
}
#endif

}  // namespace
