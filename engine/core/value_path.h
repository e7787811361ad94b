// Access into decoded blocks: paths of keys and indexes, the generation
// variants of a block (pick) and the records of a block (recs).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/value.h"

namespace kv {

// One step of a path: a record key or a list index (negative counts from
// the end).
struct PathKey {
    PathKey(std::string_view k) : key(k) {}
    PathKey(const char* k) : key(k) {}
    PathKey(const std::string& k) : key(k) {}
    PathKey(int i) : index(i), isIndex(true) {}
    PathKey(long i) : index(i), isIndex(true) {}
    PathKey(long long i) : index(i), isIndex(true) {}
    PathKey(unsigned i) : index(int64_t(i)), isIndex(true) {}
    PathKey(unsigned long i) : PathKey(static_cast<unsigned long long>(i)) {}
    PathKey(unsigned long long i) : index(i > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(i)), isIndex(true) {}
    std::string_view key;
    int64_t index = 0;
    bool isIndex = false;
};

// Walks the path; null as soon as a step does not apply.
const Value& getPath(const Value& v, std::initializer_list<PathKey> path);
const Value& getPath(const Record& r, std::initializer_list<PathKey> path);
template <class... K>
const Value& get(const Value& v, const K&... path) {
    return getPath(v, {PathKey(path)...});
}
template <class... K>
const Value& get(const Record& r, const K&... path) {
    return getPath(r, {PathKey(path)...});
}

// The entry under name+"_2", name+"_1" or name, the first present and not
// empty; key is the key that matched ("" and null value when none).
struct Picked {
    const Value* ptr = nullptr;
    std::string key;
    const Value& value() const { return ptr ? *ptr : nullValue(); }
    explicit operator bool() const { return ptr != nullptr; }
};
Picked pick(const Record& r, std::string_view name);
Picked pick(const Value& r, std::string_view name);

// The records of a decoded block. Refers to a list already in the input when
// there is one (the input must outlive it), else owns the list it built.
class Recs {
public:
    Recs() = default;
    explicit Recs(const List* ref) : ref_(ref) {}
    explicit Recs(List own) : own_(std::move(own)) {}
    const List& list() const { return ref_ ? *ref_ : own_; }
    List::const_iterator begin() const { return list().begin(); }
    List::const_iterator end() const { return list().end(); }
    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const Value& operator[](size_t i) const { return list()[i]; }

private:
    const List* ref_ = nullptr;
    List own_;
};
Recs recs(const Value& v);

}  // namespace kv
