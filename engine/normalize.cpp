#include "engine.h"

namespace kv {

Record Normalize(std::string_view kind, const Record& raw) {
    (void)raw;
    Record s;
    s.set("kind", kind == "card" ? "card" : "vu");
    s.set("warnings", List{});
    s.set("generation", "");
    return s;
}

}  // namespace kv
