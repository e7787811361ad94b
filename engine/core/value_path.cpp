/*
 * Finds data inside decoded blocks without copying it where that is possible. Path lookups walk
 * one key or index at a time and end in a shared null value when a step fails, so callers can
 * chain steps without checks. Variant lookup passes over blocks that hold only empty data, and
 * record lookup brings the different shapes of a block into one list form. Results may refer into
 * the input, which has to stay alive and unchanged while they are used.
 */
#include "value_path.h"

#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"

namespace kv {

namespace {
const Value* step(const Value* cur, const PathKey& k) {
    if (!k.isIndex) {
        const Record* r = cur->record();
        if (!r) return nullptr;
        return r->find(k.key);
    }
    const List* l = cur->list();
    if (!l) return nullptr;
    int64_t n = static_cast<int64_t>(l->size());
    // With three elements, -1 becomes 2, while -4 becomes -1 and fails the range test below.
    int64_t i = k.index < 0 ? k.index + n : k.index;
    if (i < 0 || i >= n) return nullptr;
    return &(*l)[static_cast<size_t>(i)];
}
}  // namespace

const Value& getPath(const Value& v, std::initializer_list<PathKey> path) {
    const Value* cur = &v;
    for (const auto& k : path) {
        cur = step(cur, k);
        // A missing step and a stored null look the same to the caller.
        if (!cur) return nullValue();
    }
    return *cur;
}

const Value& getPath(const Record& r, std::initializer_list<PathKey> path) {
    if (path.size() == 0) {
        // A bare record is not a Value; an empty path cannot return it.
        return nullValue();
    }
    auto it = path.begin();
    // The first step is taken here because step() needs a Value and r is a bare record; an index
    // cannot apply to a record.
    if (it->isIndex) return nullValue();
    const Value* cur = r.find(it->key);
    if (!cur) return nullValue();
    for (++it; it != path.end(); ++it) {
        cur = step(cur, *it);
        if (!cur) return nullValue();
    }
    return *cur;
}

Picked pick(const Record& r, std::string_view name) {
    std::string key;
    // The order sets the preference: a "_2" block of nothing but zeros is passed over for "_1",
    // then for the plain name.
    for (const char* suffix : {"_2", "_1", ""}) {
        key.assign(name);
        key += suffix;
        const Value* v = r.find(key);
        if (v && !v->isNull() && !isEmpty(*v)) return Picked{v, key};
    }
    return Picked{};
}

Picked pick(const Value& r, std::string_view name) {
    const Record* m = r.record();
    return m ? pick(*m, name) : Picked{};
}

namespace {

// Standard Base64 with padding; nullopt when the text is not valid.
std::optional<std::string> decodeBase64(std::string_view s) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string in;
    in.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') in += c;
    // Checked after line breaks are dropped, so wrapped text passes; other white space is kept and
    // makes the text invalid.
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (size_t i = 0; i < in.size(); i += 4) {
        bool last = i + 4 == in.size();
        int pad = 0;
        // Padding is accepted only at the end of the last group of four; an "=" elsewhere gets -1
        // from val and rejects the whole text.
        if (last) {
            if (in[i + 3] == '=') ++pad;
            if (pad && in[i + 2] == '=') ++pad;
        }
        int q[4];
        for (int k = 0; k < 4 - pad; ++k) {
            q[k] = val(in[i + k]);
            if (q[k] < 0) return std::nullopt;
        }
        for (int k = 4 - pad; k < 4; ++k) q[k] = 0;
        // Four 6-bit values make 24 bits, and pad tells how many of the three bytes to leave out.
        // "QUI=" gives 16, 20, 8, 0, so n is 0x414200 and the output is "AB".
        uint32_t n = (uint32_t(q[0]) << 18) | (uint32_t(q[1]) << 12) | (uint32_t(q[2]) << 6) | uint32_t(q[3]);
        out += char((n >> 16) & 0xFF);
        if (pad < 2) out += char((n >> 8) & 0xFF);
        if (pad < 1) out += char(n & 0xFF);
    }
    return out;
}

}  // namespace

Recs recs(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return Recs();
        case Kind::List: return Recs(&v.asList());
        case Kind::Bytes: {
            List out;
            out.reserve(v.asBytes().size());
            // Bytes become doubles, the element type that bytesStr accepts.
            for (uint8_t b : v.asBytes()) out.emplace_back(double(b));
            return Recs(std::move(out));
        }
        case Kind::Record: {
            const Value* r = v.asRecord().find("records");
            // A record without a "records" key is itself the single record.
            if (!r) return Recs(List{v});
            if (r->isNull()) return Recs();
            if (r->isList()) return Recs(&r->asList());
            if (r->isString()) {
                auto bytes = decodeBase64(r->asString());
                // Text that does not decode gives no records, just as a null entry does.
                if (!bytes) return Recs();
                List out;
                out.reserve(bytes->size());
                for (unsigned char c : *bytes) out.emplace_back(double(c));
                return Recs(std::move(out));
            }
            // Any other kind is wrapped as one record if truthy; a 0 or false here means no
            // records.
            if (truthy(*r)) return Recs(List{*r});
            return Recs();
        }
        // Unlike a falsy "records" entry, a bare 0 or false is wrapped and gives one element.
        default: return Recs(List{v});
    }
}

}  // namespace kv
