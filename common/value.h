// Dynamic, JSON-shaped values: null, bool, integer, double, text, list, record.
// Integers and doubles stay distinct; a Record keeps its keys sorted by byte
// order, so lookups are binary searches and serialisation needs no sort.
// A byte list is a list of whole numbers 0..255 held one byte each (a unit's
// detailed speed: a number per second for a year); it is written as a JSON
// list of numbers and is never the same value as a List.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kv {

class Value;
using List = std::vector<Value>;
using ByteList = std::vector<uint8_t>;

class Record {
public:
    using Entry = std::pair<std::string, Value>;
    using Entries = std::vector<Entry>;

    Record() = default;
    Record(std::initializer_list<Entry> init);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool has(std::string_view key) const { return find(key) != nullptr; }
    // Entry for key, inserted as null when absent.
    Value& operator[](std::string_view key);
    // Null when absent.
    const Value& at(std::string_view key) const;
    void set(std::string_view key, Value v);
    bool erase(std::string_view key);

    size_t size() const;
    bool empty() const;
    Entries::const_iterator begin() const;
    Entries::const_iterator end() const;
    Entries::iterator begin();
    Entries::iterator end();
    void reserve(size_t n);

    bool operator==(const Record& o) const;

private:
    Entries::const_iterator lower(std::string_view key) const;
    Entries entries_;  // sorted by key, byte order
};

enum class Kind { Null, Bool, Int, Double, String, List, Record, Bytes };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t(i)) {}
    Value(long i) : v_(int64_t(i)) {}
    Value(long long i) : v_(int64_t(i)) {}
    Value(unsigned i) : v_(int64_t(i)) {}
    Value(unsigned long i) : v_(int64_t(i)) {}
    Value(unsigned long long i) : v_(int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(List l) : v_(std::move(l)) {}
    Value(Record r) : v_(std::move(r)) {}
    Value(ByteList b) : v_(std::move(b)) {}

    Kind kind() const { return Kind(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return kind() == Kind::String; }
    bool isList() const { return kind() == Kind::List; }
    bool isRecord() const { return kind() == Kind::Record; }
    bool isBytes() const { return kind() == Kind::Bytes; }

    // Unchecked accessors: the caller has tested the kind.
    bool asBool() const { return std::get<bool>(v_); }
    int64_t asInt() const { return std::get<int64_t>(v_); }
    double asDouble() const { return std::get<double>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    std::string& asString() { return std::get<std::string>(v_); }
    const List& asList() const { return std::get<List>(v_); }
    List& asList() { return std::get<List>(v_); }
    const Record& asRecord() const { return std::get<Record>(v_); }
    Record& asRecord() { return std::get<Record>(v_); }
    const ByteList& asBytes() const { return std::get<ByteList>(v_); }

    // Pointer views: nullptr when the kind differs.
    const Record* record() const { return std::get_if<Record>(&v_); }
    Record* record() { return std::get_if<Record>(&v_); }
    const List* list() const { return std::get_if<List>(&v_); }
    List* list() { return std::get_if<List>(&v_); }
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const ByteList* bytes() const { return std::get_if<ByteList>(&v_); }

    bool operator==(const Value& o) const { return v_ == o.v_; }
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, List, Record, ByteList> v_;
};

const Value& nullValue();

// Defined here, where Value is complete.
inline size_t Record::size() const { return entries_.size(); }
inline bool Record::empty() const { return entries_.empty(); }
inline Record::Entries::const_iterator Record::begin() const { return entries_.begin(); }
inline Record::Entries::const_iterator Record::end() const { return entries_.end(); }
inline Record::Entries::iterator Record::begin() { return entries_.begin(); }
inline Record::Entries::iterator Record::end() { return entries_.end(); }
inline void Record::reserve(size_t n) { entries_.reserve(n); }

}  // namespace kv
