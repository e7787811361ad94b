// Single-byte character sets of tachograph text fields, by code-page number.
#pragma once

namespace ddd {

struct CodePage {
    const char32_t* upper;  // code points of bytes first..0xFF
    unsigned first;         // first byte that is not plain ASCII / C1
};

// 1..16 (no 12): ISO/IEC 8859 part n; 80: KOI8-R; 85: KOI8-U. Null otherwise.
const CodePage* codePage(int id);

}  // namespace ddd
