#include "value.h"

#include <algorithm>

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
// byte, which is compared here without a call.
inline bool keyLess(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
}

}  // namespace

Record::Entries::const_iterator Record::lower(std::string_view key) const {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const Entry& e, std::string_view k) { return keyLess(e.first, k); });
}

const Value* Record::find(std::string_view key) const {
    auto it = lower(key);
    if (it != entries_.end() && it->first == key) return &it->second;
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
    if (it != entries_.end() && it->first == key) return it->second;
    return entries_.insert(it, Entry(std::string(key), Value()))->second;
}

const Value& Record::at(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : nullValue();
}

void Record::set(std::string_view key, Value v) { (*this)[key] = std::move(v); }

bool Record::erase(std::string_view key) {
    auto it = lower(key);
    if (it == entries_.end() || it->first != key) return false;
    entries_.erase(it);
    return true;
}

bool Record::operator==(const Record& o) const { return entries_ == o.entries_; }

}  // namespace kv
