#include "decoder/json_out.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/json_text.h"

namespace ddd {

void JsonOut::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& l = levels_.back();
    if (!l.first) out_ += ',';
    l.first = false;
}

void JsonOut::writeKey(std::string_view k) {
    Level& l = levels_.back();
#ifndef NDEBUG
    if (!l.object || afterKey_ || (l.hasKey && !(l.lastKey < k))) {
        std::fprintf(stderr, "JsonOut: key \"%.*s\" %s \"%s\"\n", int(k.size()), k.data(),
                     l.object ? "written after" : "in an array, after", l.lastKey.c_str());
        std::abort();
    }
    l.lastKey.assign(k);
    l.hasKey = true;
#endif
    if (!l.first) out_ += ',';
    l.first = false;
    kv::appendString(out_, k);
    out_ += ':';
    afterKey_ = true;
}

void JsonOut::writePending(Level& l) {
    const char* k = l.pending;
    l.pending = nullptr;
    writeKey(k);
    afterKey_ = false;
    flagOffset_ = out_.size();
    out_ += "false";
}

JsonOut& JsonOut::key(std::string_view k) {
    Level& l = levels_.back();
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
    nextFlag_ = nullptr;
}

void JsonOut::endObject() {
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

void JsonOut::null() {
    beforeValue();
    out_ += "null";
}

void JsonOut::boolean(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
}

void JsonOut::integer(int64_t i) {
    beforeValue();
    kv::appendInteger(out_, i);
}

void JsonOut::number(double d) {
    beforeValue();
    kv::appendNumber(out_, d);
}

void JsonOut::text(std::string_view s) {
    beforeValue();
    kv::appendString(out_, s);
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
#ifndef NDEBUG
    m.lastKey = levels_.empty() ? std::string() : levels_.back().lastKey;
    m.hasKey = !levels_.empty() && levels_.back().hasKey;
#endif
    return m;
}

void JsonOut::rewind(const Mark& m) {
    out_.resize(m.size);
    levels_.resize(m.depth);
    if (!levels_.empty()) {
        levels_.back().first = m.first;
#ifndef NDEBUG
        levels_.back().lastKey = m.lastKey;
        levels_.back().hasKey = m.hasKey;
#endif
    }
    afterKey_ = m.afterKey;
    flagOffset_ = m.flagOffset;
}

JsonOut& JsonFields::add(std::string k) { return fields_.emplace_back(std::move(k), JsonOut{}).second; }

bool JsonFields::has(std::string_view k) const {
    for (const auto& f : fields_)
        if (f.first == k) return true;
    return false;
}

void JsonFields::writeTo(JsonOut& w, const char* flag) {
    std::vector<std::pair<std::string, JsonOut>*> order;
    for (auto& f : fields_) order.push_back(&f);
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    // The whole object once, without the slack of growing (a transfer's
    // detailed speed runs to megabytes).
    if (w.size() == 0) {
        size_t size = 32;
        for (const auto* f : order) size += f->first.size() + f->second.size() + 4;
        w.reserve(size);
    }
    w.flagNextObject(flag);
    w.beginObject();
    for (auto* f : order) {
        w.key(f->first);
        w.raw(f->second.str());
        f->second = JsonOut();
    }
    w.endObject();
}

}  // namespace ddd
