// Records keep their keys in byte order and find each of them, whatever the
// order they were set in: small records are searched from the front, larger
// ones by halves, and keys are compared a word at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/value.h"

namespace {

using kv::Record;
using kv::Value;

// Keys that differ only late, at and around the word boundaries, that are
// prefixes of each other, and that hold bytes above ASCII (unsigned order).
std::vector<std::string> trickyKeys() {
    std::vector<std::string> keys{"", "a", "b", "B", "\xC3\xA9", "ab", "aa"};
    const std::string stem = "driver_activity_";  // 16 bytes: two words
    for (size_t at : {0u, 6u, 7u, 8u, 9u, 15u}) {
        for (char c : {'a', 'z', '\x80', '\xff'}) {
            std::string k = stem;
            k[at] = c;
            keys.push_back(k);
        }
    }
    for (size_t n : {1u, 7u, 8u, 9u, 15u, 16u}) keys.push_back(stem.substr(0, n));
    keys.push_back(stem + "x");
    keys.push_back(stem + "\x80");
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<std::string> keysOf(const Record& r) {
    std::vector<std::string> out;
    for (const auto& [k, v] : r) out.push_back(k);
    return out;
}

TEST(Record, KeepsByteOrderAndFindsEveryKeyAtAnySize) {
    const std::vector<std::string> all = trickyKeys();
    std::mt19937 rng(7);
    for (size_t size : std::vector<size_t>{1, 2, 7, 8, 9, 16, all.size()}) {
        std::vector<std::string> keys(all.begin(), all.begin() + std::min(size, all.size()));
        std::vector<std::string> shuffled = keys;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        Record r;
        for (size_t i = 0; i < shuffled.size(); ++i) r.set(shuffled[i], Value(int(i)));
        EXPECT_EQ(keysOf(r), keys) << size << " keys";
        for (size_t i = 0; i < shuffled.size(); ++i) {
            const Value* v = r.find(shuffled[i]);
            ASSERT_NE(v, nullptr) << size << " keys, " << shuffled[i];
            EXPECT_EQ(*v, Value(int(i))) << size << " keys, " << shuffled[i];
        }
        // Keys of the set not in this record, and near misses of those that are.
        for (size_t i = keys.size(); i < all.size(); ++i) EXPECT_FALSE(r.has(all[i])) << size << " keys, " << all[i];
        for (const std::string& k : keys) {
            EXPECT_FALSE(r.has(k + "\x01")) << size << " keys, " << k;
            if (!k.empty()) {
                EXPECT_FALSE(r.has(k.substr(0, k.size() - 1) + "\x01")) << size << " keys, " << k;
            }
        }
        // Setting a key again replaces its value in place.
        r.set(shuffled.front(), Value("again"));
        EXPECT_EQ(r.at(shuffled.front()), Value("again"));
        EXPECT_EQ(r.size(), keys.size());
    }
}

}  // namespace
