#include "value.h"

#include <algorithm>
#include <cstring>

namespace kv {

const Value& nullValue() {
    static const Value v;
    return v;
}

Record::Record(std::initializer_list<Entry> init) {
    for (const auto& e : init) set(e.first, e.second);
}

namespace {

// a < b in byte order. Keys of one record mostly differ in their first
// byte, which is compared here without a call. The bytes are read through
// the pointers, not by index: in a build with its checks on, every index
// into a text is checked, and records are searched all through the engine.
inline bool keyLess(std::string_view a, std::string_view b) {
    const size_t na = a.size(), nb = b.size();
    if (na == 0 || nb == 0) return na < nb;
    const unsigned char a0 = static_cast<unsigned char>(*a.data()), b0 = static_cast<unsigned char>(*b.data());
    if (a0 != b0) return a0 < b0;
    const int c = std::memcmp(a.data(), b.data(), na < nb ? na : nb);
    return c < 0 || (c == 0 && na < nb);
}

inline bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

Record::Entries::const_iterator Record::lower(std::string_view key) const {
    // A binary search of our own over the entries, as in lower_bound.
    const Entry* first = entries_.data();
    size_t n = entries_.size();
    while (n > 0) {
        const size_t half = n / 2;
        const Entry* mid = first + half;
        if (keyLess(mid->first, key)) {
            first = mid + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return entries_.begin() + (first - entries_.data());
}

const Value* Record::find(std::string_view key) const {
    auto it = lower(key);
    if (it != entries_.end() && sameKey(it->first, key)) return &it->second;
    return nullptr;
}

Value* Record::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Record*>(this)->find(key));
}

Value& Record::operator[](std::string_view key) {
    // Keys often arrive in order (sorted JSON, records built key by key):
    // then the new entry simply goes at the end.
    if (entries_.empty() || keyLess(entries_.back().first, key)) {
        entries_.emplace_back(std::string(key), Value());
        return entries_.back().second;
    }
    auto it = entries_.begin() + (lower(key) - entries_.cbegin());
    if (it != entries_.end() && sameKey(it->first, key)) return it->second;
    return entries_.insert(it, Entry(std::string(key), Value()))->second;
}

const Value& Record::at(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : nullValue();
}

void Record::set(std::string_view key, Value v) {
    if (entries_.empty() || keyLess(entries_.back().first, key)) {
        entries_.emplace_back(std::string(key), std::move(v));  // in order: made in place
        return;
    }
    (*this)[key] = std::move(v);
}

bool Record::erase(std::string_view key) {
    auto it = lower(key);
    if (it == entries_.end() || it->first != key) return false;
    entries_.erase(it);
    return true;
}

bool Record::operator==(const Record& o) const { return entries_ == o.entries_; }

}  // namespace kv
