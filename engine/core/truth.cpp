/*
 * Decides whether a dynamic value counts as set, by a shallow and a deep test. The shallow one
 * looks at the value alone; the deep one descends into lists and records until it meets something
 * that is not empty. A list holding a single 0 is therefore truthy and empty at once. The helpers
 * that choose a fallback use the shallow test.
 */
#include "truth.h"

#include <cmath>

#include "engine/core/numbers.h"
#include "engine/core/text.h"
#include "engine/core/value_views.h"

namespace kv {

bool truthy(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return false;
        case Kind::Bool: return v.asBool();
        case Kind::Int: return v.asInt() != 0;
        case Kind::Double: return v.asDouble() != 0.0;  // NaN != 0 holds
        case Kind::String: return !v.asString().empty();
        case Kind::List: return !v.asList().empty();
        case Kind::Record: return !v.asRecord().empty();
        case Kind::Bytes: return !v.asBytes().empty();
    }
    return true;
}

bool truthyDefault(const Record& r, std::string_view key, bool d) {
    const Value* v = r.find(key);
    return v ? truthy(*v) : d;
}

Value or_(std::initializer_list<Value> vals) {
    // Guards the last line, which steps back from end().
    if (vals.size() == 0) return Value();
    for (const auto& v : vals)
        if (truthy(v)) return v;
    // The last value is returned as it is, even when falsy: null and 0 give 0, not null.
    return *(vals.end() - 1);
}

Value orNil(const Value& v) { return truthy(v) ? num(v) : Value(); }

bool isEmpty(const Record& r) {
    // The two overloads call each other, so "verified" is skipped at each level of nesting:
    // {"verified": true, "a": 0} is empty.
    for (const auto& [k, e] : r)
        if (k != "verified" && !isEmpty(e)) return false;
    return true;
}

bool isEmpty(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return true;
        case Kind::Bool: return !v.asBool();
        case Kind::Int: return v.asInt() == 0;
        case Kind::Double: return v.asDouble() == 0.0;  // NaN is not empty
        case Kind::String: return v.asString().empty();
        case Kind::List:
            for (const auto& e : v.asList())
                if (!isEmpty(e)) return false;
            return true;
        case Kind::Record: return isEmpty(v.asRecord());
        case Kind::Bytes:
            for (uint8_t b : v.asBytes())
                if (b != 0) return false;
            return true;
    }
    return false;
}

}  // namespace kv
