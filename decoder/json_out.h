// The decoder's JSON writer: the readers write their output straight into a
// text buffer as they read, with no value tree in between. The writer puts
// the commas and colons; within an object the keys must come in ascending
// byte order, the order the output has (a debug build stops at a key out of
// order, or one that would need escaping). Numbers and strings follow the
// rules of common/json_text.h. Each card block and unit transfer is written
// into a writer of its own (a damaged one is dropped whole) and the output is
// put together from them in key order at the end.
//
// mark() and rewind() cut a value that turned out damaged back out of the
// buffer. A flag added with flagNextObject() is written at its place among the
// keys of the next object opened, with its value (false unless given), and
// its offset kept so that the value can be set once the whole output is known
// (signature verdicts).
//
// With spillTo(), the text written so far goes out to a sink at the points a
// reader marks with spillPoint() once it has grown past a size, and the
// buffer is used again: a long output passes through a small buffer. What has
// gone out cannot be cut back out (canRewind()).

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ddd {

using JsonSink = std::function<void(std::string_view)>;

class JsonOut {
#ifndef NDEBUG
    // The last key of an object, for the debug build's order check, without
    // an allocation per object (the decoder's keys are shorter than this).
    struct KeyCopy {
        char text[96] = {};
        size_t size = 0;
        bool set = false;
        std::string_view view() const { return {text, size}; }
    };
#endif

public:
    static constexpr size_t npos = size_t(-1);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    JsonOut& key(std::string_view k);

    void null() {
        beforeValue();
        out_ += "null";
    }
    void boolean(bool b) {
        beforeValue();
        out_ += b ? "true" : "false";
    }
    void integer(int64_t i);
    // A list of n bytes as numbers, [0,255,...]: the same text as n integer()
    // calls in an array, in one append (a unit's speeds, a value per second).
    void byteNumbers(const uint8_t* p, size_t n);
    void number(double d);
    void text(std::string_view s);
    // Bytes as Base64 text, the same as text() of their encoding, written
    // straight into the buffer (a card's activity ring, tens of kilobytes).
    void base64(const uint8_t* p, size_t n);
    // A value already written as JSON text.
    void raw(std::string_view json);

    // The key and a value written by put() (below, or one of a reader's own types).
    template <class T>
    JsonOut& field(std::string_view k, const T& v);

    // A "verified"-style flag of the next object opened (k must outlive it),
    // written with value at its place among the keys; flagOffset() is where
    // the value starts. Null k: none. flagsWritten() counts them.
    void flagNextObject(const char* k, bool value = false) {
        nextFlag_ = k;
        nextFlagValue_ = value;
    }
    size_t flagOffset() const { return flagOffset_; }
    size_t flagsWritten() const { return flagsWritten_; }

    struct Mark {
        size_t size = 0, depth = 0, spilled = 0;
        bool first = true, afterKey = false;
        size_t flagOffset = npos;
#ifndef NDEBUG
        KeyCopy lastKey;
#endif
    };
    Mark mark() const;
    // Whether rewind(m) can cut back to m: nothing written since went out.
    bool canRewind(const Mark& m) const { return m.spilled == spilled_; }
    void rewind(const Mark& m);

    // Text goes out to sink (which must outlive the writer) at a
    // spillPoint() once more than `over` bytes are buffered.
    void spillTo(const JsonSink* sink, size_t over) {
        spill_ = sink;
        spillOver_ = over;
    }
    void spillPoint() {
        if (spill_ && out_.size() > spillOver_) spillNow();
    }
    // Everything buffered goes out now.
    void spillNow();
    // The bytes that have gone out.
    size_t spilled() const { return spilled_; }

    const std::string& str() const { return out_; }
    size_t size() const { return out_.size(); }
    void reserve(size_t n) { out_.reserve(n); }
    std::string take() { return std::move(out_); }
    // Empties the text, keeping the open objects and arrays (what was
    // written has been handed on).
    void clear() { out_.clear(); }

private:
    struct Level {
        bool object = false;
        bool first = true;
        const char* pending = nullptr;  // flagNextObject's key, not yet written
        bool pendingValue = false;
#ifndef NDEBUG
        KeyCopy lastKey;
#endif
    };
    void beforeValue() {
        if (afterKey_) {
            afterKey_ = false;
        } else if (!levels_.empty()) {
            Level& l = levels_.back();
            if (!l.first) out_ += ',';
            l.first = false;
        }
    }
    void writeKey(std::string_view k);
    void checkKey(Level& l, std::string_view k);
    void writePending(Level& l);

    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    size_t flagOffset_ = npos;
    size_t flagsWritten_ = 0;
    const char* nextFlag_ = nullptr;
    bool nextFlagValue_ = false;
    const JsonSink* spill_ = nullptr;
    size_t spillOver_ = 0;
    size_t spilled_ = 0;
};

// The Base64 encoding of n bytes (with padding) into out, which has room for
// base64Size(n) characters.
constexpr size_t base64Size(size_t n) { return (n + 2) / 3 * 4; }
void base64Into(const uint8_t* p, size_t n, char* out);

// put(w, v): v as a JSON value. Integers of every width, bool, text, doubles,
// null, and optional values (null when empty).
inline void put(JsonOut& w, std::nullptr_t) { w.null(); }
inline void put(JsonOut& w, bool b) { w.boolean(b); }
inline void put(JsonOut& w, int i) { w.integer(i); }
inline void put(JsonOut& w, unsigned i) { w.integer(int64_t(i)); }
inline void put(JsonOut& w, long i) { w.integer(int64_t(i)); }
inline void put(JsonOut& w, unsigned long i) { w.integer(int64_t(i)); }
inline void put(JsonOut& w, long long i) { w.integer(int64_t(i)); }
inline void put(JsonOut& w, unsigned long long i) { w.integer(int64_t(i)); }
inline void put(JsonOut& w, double d) { w.number(d); }
inline void put(JsonOut& w, const char* s) { w.text(s); }
inline void put(JsonOut& w, std::string_view s) { w.text(s); }
inline void put(JsonOut& w, const std::string& s) { w.text(s); }
template <class T>
void put(JsonOut& w, const std::optional<T>& v) {
    if (v)
        put(w, *v);
    else
        w.null();
}

template <class T>
JsonOut& JsonOut::field(std::string_view k, const T& v) {
    key(k);
    put(*this, v);
    return *this;
}

// The members of an object that are read in another order than they are
// written: each is written into a fragment of its own as it is read, and
// writeTo() writes them all, by key, into an object.
class JsonFields {
public:
    // A writer for the value of k.
    JsonOut& add(std::string k);
    // Whether k was added.
    bool has(std::string_view k) const;
    // The object; with flag, flagNextObject(flag) is written among the keys.
    void writeTo(JsonOut& w, const char* flag = nullptr);

private:
    std::deque<std::pair<std::string, JsonOut>> fields_;
};

}  // namespace ddd
