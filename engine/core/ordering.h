// Stable ordering of records by a text key, and the canonical JSON of a
// record that tells duplicates apart.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/value.h"
#include "engine/core/text.h"
#include "engine/core/value_views.h"

namespace kv {

namespace detail {
template <class K>
bool keyLess(const K& a, const K& b) {
    if constexpr (std::is_convertible_v<const K&, std::string_view>)
        return std::string_view(a) < std::string_view(b);
    else
        return a < b;
}
}  // namespace detail

// Stable sort of items by a key, texts byte-wise; reverse sorts descending
// and still keeps equal keys in their original order. key takes a const T&
// and returns a std::string, a std::string_view into the item or any value
// with <; it is called once per item.
template <class T, class KeyFn>
void sortByKey(std::vector<T>& list, KeyFn key, bool reverse = false) {
    using K = std::decay_t<decltype(key(std::declval<const T&>()))>;
    const size_t n = list.size();
    std::vector<K> keys;
    keys.reserve(n);
    for (const auto& e : list) keys.emplace_back(key(e));
    // Lists mostly come in order already, or in the opposite order with no
    // two keys equal: then nothing moves, or the list is turned round.
    bool rising = false, falling = false, equal = false;
    for (size_t i = 1; i < n; ++i) {
        if (detail::keyLess(keys[i - 1], keys[i]))
            rising = true;
        else if (detail::keyLess(keys[i], keys[i - 1]))
            falling = true;
        else
            equal = true;
    }
    if (reverse ? !rising : !falling) return;
    if (!equal && (reverse ? !falling : !rising)) {
        std::reverse(list.begin(), list.end());
        return;
    }
    std::vector<size_t> idx(n);
    std::iota(idx.begin(), idx.end(), size_t(0));
    if (reverse)
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return detail::keyLess(keys[b], keys[a]); });
    else
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return detail::keyLess(keys[a], keys[b]); });
    keys.clear();
    std::vector<T> out;
    out.reserve(n);
    for (size_t i : idx) out.push_back(std::move(list[i]));
    list = std::move(out);
}

// Stable sort of records by a string key (sortByKey); non-records are seen
// as empty records.
template <class KeyFn>
void sortByStr(List& list, KeyFn key, bool reverse = false) {
    sortByKey(
        list, [&](const Value& e) { return key(orRecord(e)); }, reverse);
}
template <class KeyFn>
void sortByStr(std::vector<Record>& list, KeyFn key, bool reverse = false) {
    sortByKey(list, key, reverse);
}

// Key function str(r[key]).
struct ByTime {
    std::string key;
    std::string_view operator()(const Record& r) const { return str(r.at(key)); }
};
inline ByTime byTime(std::string_view key) { return ByTime{std::string(key)}; }

// The record as JSON with sorted keys; 3 and 3.0 print alike.
std::string canon(const Record& r);
std::string canon(const Value& v);
// out becomes the JSON list of the values (as canon of a list of them),
// written without copying them into one: a reused key for duplicates.
void canonList(std::string& out, std::initializer_list<std::reference_wrapper<const Value>> values);

}  // namespace kv
