/*
 * Hands back the first summary as the result, or an error when there are none.
 */
#include "engine.h"

namespace kv {

MergeResult Merge(const std::vector<Record>& summaries) {
    MergeResult r;
    if (summaries.empty()) {
        r.error.message = "Няма файлове за обединяване.";
        return r;
    }
    r.ok = true;
    r.summary = summaries.front();
    return r;
}

}  // namespace kv
