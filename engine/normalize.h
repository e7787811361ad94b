// The two normalizers behind Normalize and the signature tally they share.
#pragma once

#include <initializer_list>
#include <string>

#include "common/value.h"

namespace kv {

Record normalizeCard(const Record& raw);
Record normalizeVU(const Record& raw);

// {checked, verified}: decoded blocks (not "_sig" ones) carrying a signature
// result, and how many of them passed.
Record signatureSummary(const Record& raw);

// The names of the blocks that are present (not empty), joined with " + ",
// or "неизвестно" when none is.
struct GenerationBlock {
    const char* key;
    const char* name;
};
std::string generationText(const Record& raw, std::initializer_list<GenerationBlock> blocks);

}  // namespace kv
