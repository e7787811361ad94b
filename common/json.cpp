#include "json.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

namespace kv {

namespace {

constexpr int kMaxDepth = 512;

// The bytes a string holds as they are: all but the quote, the backslash and
// the control characters (a byte each, as a bool would be checked on every
// load in a sanitized build).
struct StringBytes {
    uint8_t plain[256] = {};
    constexpr StringBytes() {
        for (int c = 0x20; c < 256; ++c) plain[c] = c != '"' && c != '\\';
    }
    constexpr uint8_t operator[](unsigned char c) const { return plain[c]; }
};
constexpr StringBytes kStringByte;

// The reader walks the text with a pointer: in a build with its checks on, a
// test against the end pointer and a read through it cost less than an index
// into a view (every index is checked), and the decoder's output runs to
// megabytes.
class Parser {
public:
    Parser(std::string_view s, const JsonReadOptions& opt)
        : begin_(s.data()), p_(s.data()), end_(s.data() + s.size()), opt_(opt) {}

    bool run(Value& out, JsonError* err) {
        skipWS();
        Value v;
        if (!value(v, 0)) return fail(err);
        skipWS();
        if (p_ != end_) {
            msg_ = "unexpected data after the top-level value";
            return fail(err);
        }
        out = std::move(v);
        return true;
    }

private:
    bool fail(JsonError* err) {
        if (err) {
            err->offset = size_t(p_ - begin_);
            err->message = msg_.empty() ? "invalid JSON" : msg_;
        }
        return false;
    }
    bool error(const char* m) {
        msg_ = m;
        return false;
    }
    // The decoder writes no white space: most calls find none, in one test.
    void skipWS() {
        while (p_ != end_ && static_cast<unsigned char>(*p_) <= ' ' &&
               (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }
    bool isByteListKey(std::string_view key) const {
        for (std::string_view k : opt_.byteListKeys)
            if (k == key) return true;
        return false;
    }
    // Whether the next byte is c.
    bool next(char c) const { return p_ != end_ && *p_ == c; }
    bool literal(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return error("invalid literal");
        p_ += word.size();
        return true;
    }

    bool value(Value& out, int depth, std::string_view key = {}) {
        if (p_ == end_) return error("unexpected end of input");
        switch (*p_) {
            case '{': return object(out, depth + 1);
            case '[':
                if (!key.empty() && isByteListKey(key) && byteList(out)) return true;
                return array(out, depth + 1);
            case '"': {
                std::string str;
                if (!string(str)) return false;
                out = Value(std::move(str));
                return true;
            }
            case 't': if (!literal("true")) return false; out = Value(true); return true;
            case 'f': if (!literal("false")) return false; out = Value(false); return true;
            case 'n': if (!literal("null")) return false; out = Value(); return true;
            default: return number(out);
        }
    }

    // The items of the records and lists being read, one scratch per
    // depth (only one of each is open at a depth): each record and list is
    // then made once, at its size.
    template <class T>
    static std::vector<T>& scratchAt(std::deque<std::vector<T>>& stack, int depth) {
        while (stack.size() <= size_t(depth)) stack.emplace_back();  // references to the others stay valid
        std::vector<T>& items = stack[size_t(depth)];
        items.clear();
        return items;
    }

    bool object(Value& out, int depth) {
        if (depth > kMaxDepth) return error("nesting too deep");
        ++p_;
        skipWS();
        if (next('}')) {
            ++p_;
            out = Value(Record());
            return true;
        }
        std::vector<Field>& fields = scratchAt(fields_, depth);
        for (;;) {
            skipWS();
            if (!next('"')) return error("expected object key");
            std::string_view key;
            if (!keyText(key)) return false;
            skipWS();
            if (!next(':')) return error("expected ':'");
            ++p_;
            skipWS();
            fields.push_back(Field{key, Value()});
            if (!value(fields.back().value, depth, key)) return false;
            skipWS();
            if (p_ == end_) return error("unexpected end of input");
            if (*p_ == ',') { ++p_; continue; }
            if (*p_ == '}') { ++p_; break; }
            return error("expected ',' or '}'");
        }
        Record rec;
        rec.reserve(fields.size());
        for (Field& f : fields) rec.set(f.key, std::move(f.value));  // a repeated key keeps the last value
        fields.clear();
        out = Value(std::move(rec));
        return true;
    }

    bool array(Value& out, int depth) {
        if (depth > kMaxDepth) return error("nesting too deep");
        ++p_;
        skipWS();
        if (next(']')) {
            ++p_;
            out = Value(List());
            return true;
        }
        List& items = scratchAt(items_, depth);
        for (;;) {
            skipWS();
            items.emplace_back();
            if (!value(items.back(), depth)) return false;
            skipWS();
            if (p_ == end_) return error("unexpected end of input");
            if (*p_ == ',') { ++p_; continue; }
            if (*p_ == ']') { ++p_; break; }
            return error("expected ',' or ']'");
        }
        List list(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
        out = Value(std::move(list));
        return true;
    }

    // A key without escapes is a view of the text; others are unescaped
    // into a text of their own, held until the end.
    bool keyText(std::string_view& key) {
        const char* close = plainEnd(p_ + 1);
        if (close != end_ && *close == '"') {
            key = std::string_view(p_ + 1, size_t(close - p_ - 1));
            p_ = close + 1;
            return true;
        }
        std::string& unescaped = escapedKeys_.emplace_back();
        if (!string(unescaped)) return false;
        key = unescaped;
        return true;
    }

    // [n, n, ...] of plain whole numbers 0..255 as a ByteList; false, with
    // the position unchanged, for anything else.
    bool byteList(Value& out) {
        const char* start = p_;
        ByteList& bytes = bytes_;
        bytes.clear();
        ++p_;
        skipWS();
        if (next(']')) {
            p_ = start;  // an empty list stays a List
            return false;
        }
        for (;;) {
            skipWS();
            unsigned n = 0;
            size_t digits = 0;
            while (p_ != end_ && isDigit(*p_) && digits < 4) {
                n = n * 10 + unsigned(*p_ - '0');
                ++p_;
                ++digits;
            }
            if (digits == 0 || digits == 4 || n > 255 || (digits > 1 && *(p_ - digits) == '0')) break;
            bytes.push_back(uint8_t(n));
            skipWS();
            if (p_ == end_) break;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                out = Value(ByteList(bytes.begin(), bytes.end()));
                return true;
            }
            break;
        }
        p_ = start;
        return false;
    }

    // Digits from the position on.
    void skipDigits() {
        while (p_ != end_ && isDigit(*p_)) ++p_;
    }

    bool number(Value& out) {
        const char* start = p_;
        const bool negative = next('-');
        if (negative) ++p_;
        if (p_ == end_ || !isDigit(*p_)) return error("invalid number");
        // The whole part's value as it is read (wrapping past 19 digits,
        // where it is not used).
        const char* digits = p_;
        uint64_t n = 0;
        if (*p_ == '0') ++p_;
        else
            for (; p_ != end_ && isDigit(*p_); ++p_) n = n * 10 + unsigned(*p_ - '0');
        const char* wholeEnd = p_;
        if (next('.')) {
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return error("invalid number");
            skipDigits();
        }
        if (next('e') || next('E')) {
            ++p_;
            if (next('+') || next('-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return error("invalid number");
            skipDigits();
        }
        // A whole number of up to 15 digits is exact as a double.
        if (p_ == wholeEnd && wholeEnd - digits <= 15) {
            out = Value(negative ? (n == 0 ? -0.0 : -double(n)) : double(n));
            return true;
        }
        double d = 0;
        auto res = std::from_chars(start, p_, d);
        if (res.ec == std::errc::result_out_of_range) {
            // Overflow is an error, as in Go's decoder; underflow reads as zero.
            std::string copy(start, p_);
            double r = std::strtod(copy.c_str(), nullptr);
            if (std::isinf(r) || std::fabs(r) > 1.0) return error("number out of range");
            d = 0.0;
        } else if (res.ec != std::errc()) {
            return error("invalid number");
        }
        out = Value(d);
        return true;
    }

    static bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

    // The end of the run of string bytes from i that stand for themselves:
    // the first quote, backslash or control character, or the end of the
    // text. Eight bytes at a time: a borrow of the subtractions only runs on
    // above a byte that is one, so the lowest byte marked is the first.
    const char* plainEnd(const char* i) const {
        constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
        while (end_ - i >= 8) {
            uint64_t w;
            std::memcpy(&w, i, 8);
            const uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
            const uint64_t stops = ((w - ones * 0x20) | (quote - ones) | (backslash - ones)) & ~w & high;
            if (stops) {
                if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(stops) / 8;
                break;
            }
            i += 8;
        }
        while (i != end_ && kStringByte[static_cast<unsigned char>(*i)]) ++i;
        return i;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool hex4(unsigned& cp) {
        if (end_ - p_ < 4) return error("invalid \\u escape");
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hex(p_[i]);
            if (h < 0) return error("invalid \\u escape");
            cp = cp * 16 + unsigned(h);
        }
        p_ += 4;
        return true;
    }
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool string(std::string& out) {
        ++p_;  // opening quote
        for (;;) {
            const char* run = p_;
            p_ = plainEnd(p_);
            out.append(run, size_t(p_ - run));
            if (p_ == end_) return error("unterminated string");
            char c = *p_;
            if (c == '"') { ++p_; return true; }
            if (static_cast<unsigned char>(c) < 0x20) return error("control character in string");
            ++p_;  // backslash
            if (p_ == end_) return error("unterminated string");
            char e = *p_++;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        unsigned lo = 0;
                        const char* save = p_;
                        if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
                            p_ += 2;
                            if (!hex4(lo)) return false;
                        }
                        if (lo >= 0xDC00 && lo < 0xE000) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            p_ = save;
                            cp = 0xFFFD;
                        }
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        cp = 0xFFFD;
                    }
                    utf8(out, cp);
                    break;
                }
                default: return error("invalid escape");
            }
        }
    }

    struct Field {
        std::string_view key;
        Value value;
    };

    const char* begin_;
    const char* p_;
    const char* end_;
    const JsonReadOptions& opt_;
    std::string msg_;
    std::deque<std::vector<Field>> fields_;
    std::deque<List> items_;
    std::deque<std::string> escapedKeys_;
    ByteList bytes_;
};

void appendValue(std::string& out, const Value& v, const JsonWriteOptions& opt) {
    switch (v.kind()) {
        case Kind::Null: out += "null"; break;
        case Kind::Bool: out += v.asBool() ? "true" : "false"; break;
        case Kind::Int: appendInteger(out, v.asInt()); break;
        case Kind::Double: appendNumber(out, v.asDouble()); break;
        case Kind::String: appendString(out, v.asString(), opt.escapeHTML); break;
        case Kind::List: {
            out += '[';
            bool firstItem = true;
            for (const auto& e : v.asList()) {
                if (!firstItem) out += ',';
                firstItem = false;
                appendValue(out, e, opt);
            }
            out += ']';
            break;
        }
        case Kind::Bytes: {
            out += '[';
            bool firstItem = true;
            for (uint8_t b : v.asBytes()) {
                if (!firstItem) out += ',';
                firstItem = false;
                if (b >= 100) out += char('0' + b / 100);
                if (b >= 10) out += char('0' + b / 10 % 10);
                out += char('0' + b % 10);
            }
            out += ']';
            break;
        }
        case Kind::Record: {
            out += '{';
            bool firstItem = true;
            for (const auto& [k, e] : v.asRecord()) {
                if (!firstItem) out += ',';
                firstItem = false;
                appendString(out, k, opt.escapeHTML);
                out += ':';
                appendValue(out, e, opt);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

bool parseJSON(std::string_view text, Value& out, JsonError* err) { return parseJSON(text, out, err, {}); }

bool parseJSON(std::string_view text, Value& out, JsonError* err, const JsonReadOptions& opt) {
    Parser p(text, opt);
    return p.run(out, err);
}

void appendJSON(std::string& out, const Value& v, JsonWriteOptions opt) { appendValue(out, v, opt); }

void appendJSON(std::string& out, const Record& r, JsonWriteOptions opt) {
    out += '{';
    bool firstItem = true;
    for (const auto& [k, e] : r) {
        if (!firstItem) out += ',';
        firstItem = false;
        appendString(out, k, opt.escapeHTML);
        out += ':';
        appendValue(out, e, opt);
    }
    out += '}';
}

std::string toJSON(const Value& v, JsonWriteOptions opt) {
    std::string out;
    appendValue(out, v, opt);
    return out;
}

}  // namespace kv
