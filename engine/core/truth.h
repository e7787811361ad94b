// Truth and emptiness of dynamic values.
#pragma once

#include <initializer_list>
#include <string_view>

#include "common/value.h"

namespace kv {

bool truthy(const Value& v);
// truthy(r[key]) when the key is present (a present null is false), else d.
bool truthyDefault(const Record& r, std::string_view key, bool d);
// The first truthy argument, or the last argument when none is.
Value or_(std::initializer_list<Value> vals);
template <class... A>
Value or_(const A&... a) {
    return or_({Value(a)...});
}
// null when v is not truthy, else num(v).
Value orNil(const Value& v);
// A block of zeros, blank texts and empty lists counts as absent. A record's
// "verified" entry is ignored.
bool isEmpty(const Value& v);
bool isEmpty(const Record& r);

}  // namespace kv
