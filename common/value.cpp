#include "value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>

namespace kv {

const Value& nullValue() {
    static const Value v;
    return v;
}

Record::Record(std::initializer_list<Entry> init) {
    for (const auto& e : init) set(e.first, e.second);
}

namespace {

// Keys are compared eight bytes at a time, loaded with memcpy (which the
// compiler turns into one load): no call into the C library, which a
// sanitized build intercepts on every comparison.
inline uint64_t word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The first n bytes of a and b are the same.
inline bool sameBytes(const char* a, const char* b, size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8)
        if (word(a) != word(b)) return false;
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

// a < b in byte order. Keys of one record mostly differ in their first
// byte, which is compared here first. The bytes are read through the
// pointers, not by index: in a build with its checks on, every index into a
// text is checked, and records are searched all through the engine.
inline bool keyLess(std::string_view a, std::string_view b) {
    const size_t na = a.size(), nb = b.size();
    if (na == 0 || nb == 0) return na < nb;
    const char* pa = a.data();
    const char* pb = b.data();
    if (*pa != *pb) return static_cast<unsigned char>(*pa) < static_cast<unsigned char>(*pb);
    // Past the equal words, the first differing byte is at most 8 on.
    size_t n = na < nb ? na : nb;
    for (; n >= 8 && word(pa) == word(pb); pa += 8, pb += 8) n -= 8;
    for (; n > 0; ++pa, ++pb, --n)
        if (*pa != *pb) return static_cast<unsigned char>(*pa) < static_cast<unsigned char>(*pb);
    return na < nb;
}

inline bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

// Up to this many entries a record is searched from the front, comparing
// lengths first: most keys are told apart without reading their bytes.
constexpr size_t kScanned = 8;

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
    if (entries_.size() <= kScanned) {
        for (const Entry& e : entries_)
            if (sameKey(e.first, key)) return &e.second;
        return nullptr;
    }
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
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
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
        // In order: the entry is made in place, its key copied once.
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::move(v)));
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
