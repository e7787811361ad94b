#include "common/json_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

// Length of a valid UTF-8 sequence at s[i], or 0 when invalid.
size_t utf8Len(std::string_view s, size_t i) {
    unsigned char c = s[i];
    size_t n;
    unsigned cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    if (cp >= 0xD800 && cp < 0xE000) return 0;
    return n;
}

// Bytes that go out as they are: printable ASCII but for the quote and the
// backslash (and <, >, & when HTML escaping is on). Two lookup tables, a
// byte each (a bool would be checked on every load in a sanitized build).
struct PlainBytes {
    uint8_t plain[2][256] = {};
    PlainBytes() {
        for (int html = 0; html < 2; ++html)
            for (int c = 0x20; c < 0x80; ++c)
                plain[html][c] = c != '"' && c != '\\' && !(html && (c == '<' || c == '>' || c == '&'));
    }
};
const PlainBytes kPlain;

// Whether none of the 8 bytes of w needs escaping without HTML escaping:
// none from 0x80 up, none below 0x20, no quote, no backslash. A borrow of
// the subtractions only runs on above a byte that already fails.
inline bool plainWord(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    if (w & high) return false;
    const uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
    const uint64_t control = (w - ones * 0x20) & ~w;
    const uint64_t isQuote = (quote - ones) & ~quote;
    const uint64_t isBackslash = (backslash - ones) & ~backslash;
    return ((control | isQuote | isBackslash) & high) == 0;
}

// U+2028 or U+2029 at s[i] (a valid 3-byte sequence there): escaped, as
// JavaScript cannot hold them raw.
inline bool lineSeparator(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]) == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8;
}

// End of the run of bytes from s[i] that go out as they are: plain bytes
// and valid UTF-8 sequences other than U+2028 and U+2029. The text is
// walked with a pointer, which a sanitized build checks less than an index.
inline size_t plainRun(std::string_view s, size_t i, bool escapeHTML) {
    const uint8_t* plain = kPlain.plain[escapeHTML ? 1 : 0];
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* p = begin + i;
    for (;;) {
        if (!escapeHTML) {
            while (end - p >= 8) {
                uint64_t w;
                std::memcpy(&w, p, 8);
                if (!plainWord(w)) break;
                p += 8;
            }
        }
        while (p != end && plain[static_cast<unsigned char>(*p)]) ++p;
        if (p == end) return size_t(p - begin);
        const unsigned char c = *p;
        if (c >= 0xC2 && c < 0xE0 && end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
            p += 2;  // a two-byte sequence (Cyrillic, accented Latin), always valid
        } else if (c >= 0x80) {
            const size_t at = size_t(p - begin);
            const size_t n = utf8Len(s, at);
            if (n == 0 || (n == 3 && lineSeparator(s, at))) return at;
            p += n;
        } else {
            return size_t(p - begin);
        }
    }
}

}  // namespace

void appendString(std::string& out, std::string_view s, bool escapeHTML) {
    static const char* hexd = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        const size_t run = plainRun(s, i, escapeHTML);
        out.append(s.data() + i, run - i);
        i = run;
        if (i >= s.size()) break;
        const unsigned char c = s[i];
        if (c >= 0x80) {
            // What plainRun stops at: an invalid sequence or a line separator.
            if (utf8Len(s, i) == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 3;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hexd[c >> 4];
                out += hexd[c & 15];
        }
        ++i;
    }
    out += '"';
}

void appendNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";  // JSON has no NaN or infinity
        return;
    }
    if (d == 0) d = 0;  // -0 prints as 0
    char buf[64];
    double a = std::fabs(d);
    std::to_chars_result r;
    if (a != 0 && (a < 1e-6 || a >= 1e21)) {
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
        size_t n = size_t(r.ptr - buf);
        // e-07 -> e-7, as Go's encoder writes it.
        if (n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
            buf[n - 2] = buf[n - 1];
            --n;
        }
        out.append(buf, n);
        return;
    }
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

void appendInteger(std::string& out, int64_t i) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr);
}

}  // namespace kv
