#include "json.h"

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

class Parser {
public:
    Parser(std::string_view s, const JsonReadOptions& opt) : s_(s), opt_(opt) {}

    bool run(Value& out, JsonError* err) {
        skipWS();
        Value v;
        if (!value(v, 0)) return fail(err);
        skipWS();
        if (pos_ != s_.size()) {
            msg_ = "unexpected data after the top-level value";
            return fail(err);
        }
        out = std::move(v);
        return true;
    }

private:
    bool fail(JsonError* err) {
        if (err) {
            err->offset = pos_;
            err->message = msg_.empty() ? "invalid JSON" : msg_;
        }
        return false;
    }
    bool error(const char* m) {
        msg_ = m;
        return false;
    }
    void skipWS() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') ++pos_;
            else break;
        }
    }
    bool literal(const char* word) {
        size_t n = std::strlen(word);
        if (s_.compare(pos_, n, word) != 0) return error("invalid literal");
        pos_ += n;
        return true;
    }

    bool value(Value& out, int depth, std::string_view key = {}) {
        if (pos_ >= s_.size()) return error("unexpected end of input");
        switch (s_[pos_]) {
            case '{': return object(out, depth + 1);
            case '[':
                if (!opt_.byteListKey.empty() && key == opt_.byteListKey && byteList(out)) return true;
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
        ++pos_;
        skipWS();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            out = Value(Record());
            return true;
        }
        std::vector<Field>& fields = scratchAt(fields_, depth);
        for (;;) {
            skipWS();
            if (pos_ >= s_.size() || s_[pos_] != '"') return error("expected object key");
            std::string_view key;
            if (!keyText(key)) return false;
            skipWS();
            if (pos_ >= s_.size() || s_[pos_] != ':') return error("expected ':'");
            ++pos_;
            skipWS();
            fields.push_back(Field{key, Value()});
            if (!value(fields.back().value, depth, key)) return false;
            skipWS();
            if (pos_ >= s_.size()) return error("unexpected end of input");
            if (s_[pos_] == ',') { ++pos_; continue; }
            if (s_[pos_] == '}') { ++pos_; break; }
            return error("expected ',' or '}'");
        }
        Record rec;
        rec.reserve(fields.size());
        for (Field& f : fields) rec[f.key] = std::move(f.value);  // a repeated key keeps the last value
        fields.clear();
        out = Value(std::move(rec));
        return true;
    }

    bool array(Value& out, int depth) {
        if (depth > kMaxDepth) return error("nesting too deep");
        ++pos_;
        skipWS();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            out = Value(List());
            return true;
        }
        List& items = scratchAt(items_, depth);
        for (;;) {
            skipWS();
            items.emplace_back();
            if (!value(items.back(), depth)) return false;
            skipWS();
            if (pos_ >= s_.size()) return error("unexpected end of input");
            if (s_[pos_] == ',') { ++pos_; continue; }
            if (s_[pos_] == ']') { ++pos_; break; }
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
        for (size_t i = pos_ + 1; i < s_.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s_[i]);
            if (c == '"') {
                key = s_.substr(pos_ + 1, i - pos_ - 1);
                pos_ = i + 1;
                return true;
            }
            if (c == '\\' || c < 0x20) break;
        }
        std::string& unescaped = escapedKeys_.emplace_back();
        if (!string(unescaped)) return false;
        key = unescaped;
        return true;
    }

    // [n, n, ...] of plain whole numbers 0..255 as a ByteList; false, with
    // the position unchanged, for anything else.
    bool byteList(Value& out) {
        const size_t start = pos_;
        ByteList& bytes = bytes_;
        bytes.clear();
        ++pos_;
        skipWS();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            pos_ = start;  // an empty list stays a List
            return false;
        }
        for (;;) {
            skipWS();
            unsigned n = 0;
            size_t digits = 0;
            while (pos_ < s_.size() && isDigit(s_[pos_]) && digits < 4) {
                n = n * 10 + unsigned(s_[pos_] - '0');
                ++pos_;
                ++digits;
            }
            if (digits == 0 || digits == 4 || n > 255 || (digits > 1 && s_[pos_ - digits] == '0')) break;
            bytes.push_back(uint8_t(n));
            skipWS();
            if (pos_ >= s_.size()) break;
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                out = Value(ByteList(bytes.begin(), bytes.end()));
                return true;
            }
            break;
        }
        pos_ = start;
        return false;
    }

    bool number(Value& out) {
        size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size() || !isDigit(s_[pos_])) return error("invalid number");
        if (s_[pos_] == '0') ++pos_;
        else while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (pos_ >= s_.size() || !isDigit(s_[pos_])) return error("invalid number");
            while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (pos_ >= s_.size() || !isDigit(s_[pos_])) return error("invalid number");
            while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        }
        // A whole number of up to 15 digits is exact as a double.
        const size_t len = pos_ - start;
        const bool negative = s_[start] == '-';
        if (len - negative <= 15) {
            int64_t n = 0;
            size_t i = start + negative;
            while (i < pos_ && isDigit(s_[i])) n = n * 10 + (s_[i++] - '0');
            if (i == pos_) {
                out = Value(negative ? (n == 0 ? -0.0 : -double(n)) : double(n));
                return true;
            }
        }
        double d = 0;
        auto res = std::from_chars(s_.data() + start, s_.data() + pos_, d);
        if (res.ec == std::errc::result_out_of_range) {
            // Overflow is an error, as in Go's decoder; underflow reads as zero.
            std::string copy(s_.substr(start, pos_ - start));
            double r = std::strtod(copy.c_str(), nullptr);
            if (std::isinf(r) || std::fabs(r) > 1.0) return error("number out of range");
            d = 0.0;
        } else if (res.ec != std::errc()) {
            return error("invalid number");
        }
        out = Value(d);
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool hex4(unsigned& cp) {
        if (pos_ + 4 > s_.size()) return error("invalid \\u escape");
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hex(s_[pos_ + i]);
            if (h < 0) return error("invalid \\u escape");
            cp = cp * 16 + unsigned(h);
        }
        pos_ += 4;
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
        ++pos_;  // opening quote
        for (;;) {
            size_t run = pos_;
            while (pos_ < s_.size() && s_[pos_] != '"' && s_[pos_] != '\\' &&
                   static_cast<unsigned char>(s_[pos_]) >= 0x20)
                ++pos_;
            out.append(s_.data() + run, pos_ - run);
            if (pos_ >= s_.size()) return error("unterminated string");
            char c = s_[pos_];
            if (c == '"') { ++pos_; return true; }
            if (static_cast<unsigned char>(c) < 0x20) return error("control character in string");
            ++pos_;  // backslash
            if (pos_ >= s_.size()) return error("unterminated string");
            char e = s_[pos_++];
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
                        size_t save = pos_;
                        if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                            pos_ += 2;
                            if (!hex4(lo)) return false;
                        }
                        if (lo >= 0xDC00 && lo < 0xE000) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            pos_ = save;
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

    std::string_view s_;
    const JsonReadOptions& opt_;
    size_t pos_ = 0;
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
