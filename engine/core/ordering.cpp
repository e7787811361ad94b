#include "ordering.h"

#include "common/json.h"

namespace kv {

std::string canon(const Record& r) {
    std::string out;
    appendJSON(out, r);
    return out;
}

std::string canon(const Value& v) { return toJSON(v); }

}  // namespace kv
