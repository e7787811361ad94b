/*
 * Turns dynamic values into display text: plain strings, recursive renderings of nested values,
 * and byte arrays shown as ASCII or hex. White space is tested on decoded UTF-8 code points, so a
 * multi-byte space is cut whole and malformed bytes are kept. String values and printable byte
 * arrays go through the same trimming. Nothing but constants is kept between calls, so the order
 * of calls does not matter.
 */
#include "text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/numbers.h"
#include "engine/core/value_views.h"

namespace kv {

const std::string& str(const Value& v) {
    // Being static, it gives the returned reference something to refer to when v is not a string;
    // a local would be gone on return.
    static const std::string empty;
    const std::string* s = v.string();
    return s ? *s : empty;
}

namespace {

// Decodes the UTF-8 sequence starting at i; returns its length (1 for an
// invalid byte, which then counts as no white space).
size_t decodeAt(std::string_view s, size_t i, char32_t& cp) {
    unsigned char c = s[i];
    // The high bits of the first byte give the length: 0xC2 >> 5 is 6, so two bytes. A
    // continuation byte such as 0xA0 matches no pattern and gives 0, which counts as invalid.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        // Each continuation byte adds six bits: C2 A0 gives (0x02 << 6) | 0x20 = 0xA0, the
        // no-break space.
        cp = (cp << 6) | (cc & 0x3F);
    }
    return n;
}

bool isUnicodeSpace(char32_t c) {
    switch (c) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

// Start of the last UTF-8 sequence ending at end (exclusive).
size_t lastStart(std::string_view s, size_t end) {
    size_t i = end - 1;
    size_t steps = 0;
    // Three steps back are enough, as the longest sequence has four bytes.
    while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++steps;
    }
    return i;
}

}  // namespace

std::string trim(std::string_view s) {
    size_t b = 0;
    while (b < s.size()) {
        char32_t cp;
        size_t n = decodeAt(s, b, cp);
        if (!isUnicodeSpace(cp)) break;
        b += n;
    }
    size_t e = s.size();
    while (e > b) {
        size_t st = lastStart(s, e);
        char32_t cp;
        size_t n = decodeAt(s, st, cp);
        // The sequence must end exactly at e. With the bytes C2 A0 A0 the first loop leaves b at
        // 2, and lastStart walks back over the stray A0 to 0; there 0 + 2 != 3 stops the loop, so
        // e cannot fall below b.
        if (st + n != e || !isUnicodeSpace(cp)) break;
        e = st;
    }
    return std::string(s.substr(b, e - b));
}

std::string strip(const Value& v) { return trim(str(v)); }

std::string joinStr(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

namespace {

std::string formatDouble(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
    // Below 1e15 the cast to int64_t cannot overflow; 1e15 itself goes on to the exponent form.
    if (isIntegral(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    size_t e = sci.find('e');
    int exp = std::atoi(sci.c_str() + e + 1);
    // 1234567.5 has exponent 6 and stays "1.2345675e+06"; 0.25 has exponent -1 and is printed
    // again as "0.25".
    if (exp < -4 || exp >= 6) return sci;  // to_chars writes at least two exponent digits
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string pyStr(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return "None";
        case Kind::Bool: return v.asBool() ? "True" : "False";
        case Kind::Int: return std::to_string(v.asInt());
        case Kind::Double: return formatDouble(v.asDouble());
        case Kind::String: return v.asString();
        case Kind::List: {
            std::string out = "[";
            // A flag, not the length of out, marks the first item: an empty text adds nothing, so
            // ["", ""] would lose its separator.
            bool firstItem = true;
            for (const auto& e : v.asList()) {
                if (!firstItem) out += ", ";
                firstItem = false;
                out += pyStr(e);
            }
            return out + "]";
        }
        case Kind::Bytes: {
            std::string out = "[";
            for (uint8_t b : v.asBytes()) {
                // The length test is enough here, since each byte writes at least one digit after
                // the bracket.
                if (out.size() > 1) out += ", ";
                out += std::to_string(b);
            }
            return out + "]";
        }
        case Kind::Record: {
            std::string out = "{";
            bool firstItem = true;
            for (const auto& [k, e] : v.asRecord()) {
                if (!firstItem) out += ", ";
                firstItem = false;
                out += k;
                out += ": ";
                out += pyStr(e);
            }
            return out + "}";
        }
    }
    return "";
}

Value bytesStr(const Value& v) {
    const List* l = v.list();
    if (!l || l->empty()) return num(v);
    std::string bytes;
    bytes.reserve(l->size());
    for (const auto& e : *l) {
        if (!e.isDouble() || !isIntegral(e.asDouble())) return v;
        // Reducing first keeps the cast within int64_t, where a larger double would be undefined.
        // 321 becomes 65, and -1 becomes 0xFF through the mask.
        double d = std::fmod(e.asDouble(), 256.0);  // keeps the low 8 bits of huge values
        bytes.push_back(static_cast<char>(static_cast<int64_t>(d) & 0xFF));
    }
    // One byte outside 0x20 to 0x7E turns the whole array to hex: 65, 66, 32 gives "AB", but 65, 0
    // gives "4100".
    bool printable = true;
    for (unsigned char c : bytes)
        if (c < 0x20 || c > 0x7E) {
            printable = false;
            break;
        }
    if (printable) return Value(trim(bytes));
    static const char* hexd = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += hexd[c >> 4];
        hex += hexd[c & 15];
    }
    return Value(std::move(hex));
}

}  // namespace kv
