/*
 * Builds JSON text by appending to one string, with a stack of levels that remembers for each open
 * object or array whether a comma is due. Value calls start with beforeValue(), which either uses
 * up the afterKey_ that writeKey() set or puts the comma between array elements. A flag handed to
 * an object waits in its level until a greater key or the object's end writes it. Marks save the
 * buffer size and the innermost level's state, so they hold only while that level stays open.
 * JsonFields gathers one such writer per key and copies them, sorted, into another.
 */
#include "decoder/json_out.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/json_text.h"

namespace ddd {

// Keys are the decoder's own names: plain ASCII that needs no escaping
// (checked with the order in a debug build).
void JsonOut::writeKey(std::string_view k) {
    Level& l = levels_.back();
#ifndef NDEBUG
    checkKey(l, k);
#endif
    // ,"key": in one append: the writer's hottest path.
    char buf[128];
    size_t n = 0;
    if (!l.first) buf[n++] = ',';
    l.first = false;
    afterKey_ = true;
    // The 4 are the comma, two quotes and the colon, so keys up to 124 bytes take the short way,
    // which copies them unescaped.
    if (k.size() + 4 > sizeof buf) {
        out_.append(buf, n);
        kv::appendString(out_, k);
        out_ += ':';
        return;
    }
    buf[n++] = '"';
    std::memcpy(buf + n, k.data(), k.size());
    n += k.size();
    buf[n++] = '"';
    buf[n++] = ':';
    out_.append(buf, n);
}

#ifndef NDEBUG
namespace {

// The bytes of a plain name: printable ASCII but for the space, the quote and
// the backslash (a table of bytes: one test per byte of every key written).
struct KeyBytes {
    uint8_t plain[256] = {};
    constexpr KeyBytes() {
        for (int c = 0x21; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
    }
    constexpr uint8_t operator[](unsigned char c) const { return plain[c]; }
};
constexpr KeyBytes kKeyByte;

// Whether the 8 bytes at p are all bytes of a plain name: none from 0x80 up,
// none up to the space, no DEL, no quote, no backslash (a borrow of the
// subtractions only runs on above a byte that fails already).
inline bool plainNameWord(const char* p) {
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\'), del = w ^ (ones * 0x7F);
    // Each subtraction sets a byte's top bit when that byte fails: a space gives 0x20 - 0x21 =
    // 0xFF, a quote XORs to 0 and 0 - 1 = 0xFF, while 'a' gives 0x40 and passes.
    const uint64_t bad = ((w - ones * 0x21) | (quote - ones) | (backslash - ones) | (del - ones)) & ~w;
    return ((w | bad) & high) == 0;
}

}  // namespace

void JsonOut::checkKey(Level& l, std::string_view k) {
    bool plain = !k.empty() && k.size() <= sizeof l.lastKey.text;
    const char* p = k.data();
    const char* const end = p + k.size();
    for (; plain && end - p >= 8; p += 8) plain = plainNameWord(p);
    for (; plain && p != end; ++p) plain = kKeyByte[static_cast<unsigned char>(*p)] != 0;
    // The first fault that applies is the one reported. A repeated key counts as out of order,
    // since the last key must be strictly less than the new one.
    const char* fault = !l.object                               ? "in an array, after"
                        : afterKey_                             ? "after a key without its value, after"
                        : l.lastKey.set && !(l.lastKey.view() < k) ? "written after"
                        : !plain                                ? "is not a plain name; the key before is"
                                                                : nullptr;
    if (fault) {
        std::fprintf(stderr, "JsonOut: key \"%.*s\" %s \"%.*s\"\n", int(k.size()), k.data(), fault,
                     int(l.lastKey.size), l.lastKey.text);
        std::abort();
    }
    // The size test in plain guards this copy: a key longer than the 96 bytes of text has aborted
    // above.
    std::memcpy(l.lastKey.text, k.data(), k.size());
    l.lastKey.size = k.size();
    l.lastKey.set = true;
}
#endif

void JsonOut::writePending(Level& l) {
    const char* k = l.pending;
    l.pending = nullptr;
    writeKey(k);
    // The value is appended here without beforeValue(), so the mark left by writeKey() must be
    // cleared by hand, or the next value would miss its comma.
    afterKey_ = false;
    flagOffset_ = spilled_ + out_.size();  // from the start of the whole text
    out_ += l.pendingValue ? "true" : "false";
    ++flagsWritten_;
}

JsonOut& JsonOut::key(std::string_view k) {
    Level& l = levels_.back();
    // With "verified" pending, the key "vehicle" leaves it waiting and "version" writes it first.
    if (l.pending && std::string_view(l.pending) < k) writePending(l);
    writeKey(k);
    return *this;
}

void JsonOut::beginObject() {
    beforeValue();
    out_ += '{';
    levels_.emplace_back();
    levels_.back().object = true;
    levels_.back().pending = nextFlag_;
    levels_.back().pendingValue = nextFlagValue_;
    // Cleared so that objects nested in this one, or opened later, don't get the same flag.
    nextFlag_ = nullptr;
}

void JsonOut::endObject() {
    // A flag that sorts after the last key, or sits in an otherwise empty object, is written here,
    // while its level is still the innermost one.
    if (levels_.back().pending) writePending(levels_.back());
    levels_.pop_back();
    out_ += '}';
}

void JsonOut::beginArray() {
    beforeValue();
    out_ += '[';
    levels_.emplace_back();
}

void JsonOut::endArray() {
    levels_.pop_back();
    out_ += ']';
}

void JsonOut::integer(int64_t i) {
    beforeValue();
    if (i >= 0 && i < 10) {  // most numbers of the output: flags, codes, minutes
        out_ += char('0' + i);
        return;
    }
    kv::appendInteger(out_, i);
}

void JsonOut::byteNumbers(const uint8_t* p, size_t n) {
    beforeValue();
    const size_t at = out_.size();
    // Room for the worst case, cut back at the end: 0, 255, 7 reserves 14 characters and keeps the
    // 9 of [0,255,7]. With n = 0 the result is [].
    out_.resize(at + 2 + 4 * n);  // '[' ']' and at most "255," each
    char* o = out_.data() + at;
    *o++ = '[';
    for (size_t i = 0; i < n; ++i) {
        if (i) *o++ = ',';
        const unsigned v = p[i];
        if (v >= 100) *o++ = char('0' + v / 100);
        if (v >= 10) *o++ = char('0' + v / 10 % 10);
        *o++ = char('0' + v % 10);
    }
    *o++ = ']';
    out_.resize(size_t(o - out_.data()));
}

void JsonOut::number(double d) {
    beforeValue();
    kv::appendNumber(out_, d);
}

void JsonOut::text(std::string_view s) {
    beforeValue();
    kv::appendString(out_, s);
}

void base64Into(const uint8_t* p, size_t n, char* o) {
    static const char tab[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        *o++ = tab[v >> 18];
        *o++ = tab[(v >> 12) & 63];
        *o++ = tab[(v >> 6) & 63];
        *o++ = tab[v & 63];
    }
    // One byte left over gives two characters and two pads: 0x4D becomes TQ==. Two left over give
    // three and one pad: 0x4D 0x61 becomes TWE=.
    if (i + 1 == n) {
        const uint32_t v = uint32_t(p[i]) << 16;
        *o++ = tab[v >> 18];
        *o++ = tab[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (i + 2 == n) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        *o++ = tab[v >> 18];
        *o++ = tab[(v >> 12) & 63];
        *o++ = tab[(v >> 6) & 63];
        *o++ = '=';
    }
}

void JsonOut::base64(const uint8_t* p, size_t n) {
    beforeValue();
    // The two extra characters are the quotes; the Base64 alphabet needs no escaping.
    const size_t at = out_.size(), size = base64Size(n);
    out_.resize(at + size + 2);
    out_[at] = '"';
    base64Into(p, n, out_.data() + at + 1);
    out_[at + size + 1] = '"';
}

void JsonOut::raw(std::string_view json) {
    beforeValue();
    out_.append(json);
}

JsonOut::Mark JsonOut::mark() const {
    Mark m;
    m.size = out_.size();
    m.depth = levels_.size();
    m.first = levels_.empty() || levels_.back().first;
    m.afterKey = afterKey_;
    m.flagOffset = flagOffset_;
    m.spilled = spilled_;
#ifndef NDEBUG
    if (!levels_.empty()) m.lastKey = levels_.back().lastKey;
#endif
    return m;
}

void JsonOut::rewind(const Mark& m) {
    // m.size counts from the start of the present buffer, so the cut is right only while
    // canRewind(m) holds.
    out_.resize(m.size);
    levels_.resize(m.depth);
    if (!levels_.empty()) {
        // Without this, cutting out an object's first member would leave a comma due before the
        // next one.
        levels_.back().first = m.first;
#ifndef NDEBUG
        levels_.back().lastKey = m.lastKey;
#endif
    }
    afterKey_ = m.afterKey;
    flagOffset_ = m.flagOffset;
}

void JsonOut::spillNow() {
    // The sink gets a view of the buffer, which is emptied right after, so it must use or copy the
    // text before it returns.
    if (!spill_ || out_.empty()) return;
    (*spill_)(out_);
    spilled_ += out_.size();
    out_.clear();
}

// A deque keeps references to its elements valid as more are added at the end, so several
// fragments can be filled in turn. Adding the same key twice keeps both entries.
JsonOut& JsonFields::add(std::string k) { return fields_.emplace_back(std::move(k), JsonOut{}).second; }

bool JsonFields::has(std::string_view k) const {
    for (const auto& f : fields_)
        if (f.first == k) return true;
    return false;
}

void JsonFields::writeTo(JsonOut& w, const char* flag) {
    // Pointers are sorted, so the fragments themselves stay where they are.
    std::vector<std::pair<std::string, JsonOut>*> order;
    for (auto& f : fields_) order.push_back(&f);
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    // The whole object once, without the slack of growing (a transfer's
    // detailed speed runs to megabytes).
    if (w.size() == 0) {
        size_t size = 32;
        // The 4 are again the quotes, colon and comma around each member.
        for (const auto* f : order) size += f->first.size() + f->second.size() + 4;
        w.reserve(size);
    }
    w.flagNextObject(flag);
    w.beginObject();
    for (auto* f : order) {
        w.key(f->first);
        w.raw(f->second.str());
        // The fragment is emptied once copied, so a second writeTo() would write keys without
        // values.
        f->second = JsonOut();
    }
    w.endObject();
}

}  // namespace ddd
