// Helpers for the summary tests: decoder output written as JSON, and one key
// of a list's records as a line.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "common/value.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"

namespace kvtest {

// A decoder output from JSON text; an empty record (and a failure) when it is not an object.
inline kv::Record raw(const char* json) {
    kv::Value v;
    kv::JsonError err;
    EXPECT_TRUE(kv::parseJSON(json, v, &err)) << err.message << " at " << err.offset;
    return v.isRecord() ? v.asRecord() : kv::Record{};
}

// One key of every record of a list, joined with ",".
inline std::string column(const kv::Value& list, const char* key) {
    std::string out;
    bool firstItem = true;
    for (const auto& e : kv::orList(list)) {
        if (!firstItem) out += ',';
        firstItem = false;
        out += kv::pyStr(kv::get(e, key));
    }
    return out;
}

}  // namespace kvtest
