// Helpers shared by the card and vehicle-unit tests: JSON literals, files,
// the decoder's log, and comparing a decode with the reference decode.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/json.h"

namespace ddtest {

using Bytes = std::vector<uint8_t>;

inline kv::Value json(const std::string& text) {
    kv::Value v;
    kv::JsonError err;
    EXPECT_TRUE(kv::parseJSON(text, v, &err)) << err.message << " at " << err.offset;
    return v;
}

// The download a synthetic writer (synth::writeCard or synth::writeVu) makes
// of a description; a test failure when the writer refuses it.
template <class Write>
Bytes synthesize(Write write, const kv::Value& desc) {
    Bytes out;
    std::string err;
    EXPECT_TRUE(write(desc, out, err)) << err;
    return out;
}

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

inline Bytes readBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), {});
}

// The lines a decode logged, "level: message" each.
struct LogLines {
    std::vector<std::string> lines;
    bool logged(const std::string& level, const std::string& part) const {
        for (const auto& l : lines)
            if (l.rfind(level + ":", 0) == 0 && l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string log() const {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
};

// A default value as the reference writes it for a block the file does not hold.
inline bool isDefault(const kv::Value& v) {
    switch (v.kind()) {
        case kv::Kind::Null: return true;
        case kv::Kind::Bool: return !v.asBool();
        case kv::Kind::Int: return v.asInt() == 0;
        case kv::Kind::Double: return v.asDouble() == 0;
        case kv::Kind::String: return v.asString().empty();
        case kv::Kind::List:
            for (const auto& e : v.asList())
                if (!isDefault(e)) return false;
            return true;
        case kv::Kind::Record:
            for (const auto& [k, e] : v.asRecord())
                if (!isDefault(e)) return false;
            return true;
        case kv::Kind::Bytes:
            for (uint8_t b : v.asBytes())
                if (b != 0) return false;
            return true;
    }
    return false;
}

// Collects the paths where ours and the reference differ. "verified" is left
// out (the signature tests compare it, with the keys); numbers may differ by
// the relative tolerance.
inline void compareWithReference(const kv::Value& ours, const kv::Value& ref, const std::string& path,
                                 std::vector<std::string>& diffs, double tolerance) {
    if (diffs.size() > 20) return;
    if (ours.isRecord() && ref.isRecord()) {
        for (const auto& [k, rv] : ref.asRecord()) {
            if (k == "verified") continue;
            const kv::Value* ov = ours.asRecord().find(k);
            if (!ov) {
                diffs.push_back(path + "/" + k + ": missing");
                continue;
            }
            compareWithReference(*ov, rv, path + "/" + k, diffs, tolerance);
        }
        for (const auto& [k, ov] : ours.asRecord())
            if (!ref.asRecord().has(k)) diffs.push_back(path + "/" + k + ": not in the reference");
        return;
    }
    if (ours.isList() && ref.isList()) {
        if (ours.asList().size() != ref.asList().size()) {
            diffs.push_back(path + ": " + std::to_string(ours.asList().size()) + " elements, reference " +
                            std::to_string(ref.asList().size()));
            return;
        }
        for (size_t i = 0; i < ref.asList().size(); ++i)
            compareWithReference(ours.asList()[i], ref.asList()[i], path + "/" + std::to_string(i), diffs,
                                 tolerance);
        return;
    }
    if (ours.isNumber() && ref.isNumber()) {
        const double a = ours.isInt() ? double(ours.asInt()) : ours.asDouble();
        const double b = ref.isInt() ? double(ref.asInt()) : ref.asDouble();
        if (std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b))) return;
    } else if (ours == ref) {
        return;
    }
    diffs.push_back(path + ": " + kv::toJSON(ours) + " vs reference " + kv::toJSON(ref));
}

}  // namespace ddtest
