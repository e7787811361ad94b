/*
 * Turns text into single bytes of a code page, and coordinates into 24-bit integers, for the card
 * writer.
 */
#include "decoder/synth/byte_writer.h"

#include <cmath>

#include "decoder/code_pages.h"
#include "decoder/synth/description.h"

namespace synth {

Bytes encodeCodePage(const std::string& s, int page) {
    const ddd::CodePage* cp = ddd::codePage(page);
    Bytes out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        char32_t ch = '?';
        size_t len = 1;
        if (c < 0x80) {
            ch = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            ch = char32_t(c & 0x1F) << 6 | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            ch = char32_t(c & 0x0F) << 12 | char32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            len = 3;
        }
        // A stray or longer UTF-8 sequence keeps '?' and consumes one byte, so a four-byte
        // character comes out as four '?'.
        i += len;
        if (ch < (cp ? cp->first : 0x80u)) {
            out.push_back(uint8_t(ch));
            continue;
        }
        uint8_t byte = '?';
        if (cp)
            for (unsigned k = 0; k < 256 - cp->first; ++k)
                if (cp->upper[k] == ch) byte = uint8_t(cp->first + k);
        out.push_back(byte);
    }
    return out;
}

void geo(ByteWriter& o, const kv::Value& v) {
    auto raw = [](double deg) {
        // 42.6977 becomes 42 * 1000 + 419 = 42419: whole degrees, then 0.6977 * 600 rounded to
        // tenths of a minute. A negative angle is stored as 24-bit two's complement.
        const double a = std::fabs(deg);
        const int whole = int(a);
        const int tenthMinutes = int(std::lround((a - whole) * 600.0));
        const int32_t r = whole * 1000 + tenthMinutes;
        return uint32_t(deg < 0 ? -r : r) & 0xFFFFFF;
    };
    o.u24(raw(desc::real(v, "lat")));
    o.u24(raw(desc::real(v, "lon")));
}

}  // namespace synth
