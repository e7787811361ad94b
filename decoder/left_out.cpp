/*
 * Writes the lost elements as one keyed JSON object, in the order given; the caller must have an
 * object open in w.
 */
#include "decoder/left_out.h"

namespace ddd {

void writeLeftOut(JsonOut& w, const std::vector<LeftOut>& lost) {
    w.key(kLeftOutKey);
    w.beginObject();
    w.key("left_out");
    w.beginArray();
    for (const LeftOut& l : lost) {
        w.beginObject();
        w.key("block");
        w.text(l.block);
        w.key("day");
        // An unknown day becomes null, but an unknown block stays "".
        if (l.day.empty())
            w.null();
        else
            w.text(l.day);
        w.key("offset");
        w.integer(int64_t(l.offset));
        w.key("why");
        w.text(l.why);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

}  // namespace ddd
