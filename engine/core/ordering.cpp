/*
 * Builds JSON text keys with the common writer; canonList overwrites the caller's string, and a
 * length of one there means that no value precedes, so no comma is due.
 */
#include "ordering.h"

#include "common/json.h"

namespace kv {

std::string canon(const Record& r) {
    std::string out;
    appendJSON(out, r);
    return out;
}

std::string canon(const Value& v) { return toJSON(v); }

void canonList(std::string& out, std::initializer_list<std::reference_wrapper<const Value>> values) {
    out.assign(1, '[');
    for (const Value& v : values) {
        if (out.size() > 1) out += ',';
        appendJSON(out, v);
    }
    out += ']';
}

}  // namespace kv
