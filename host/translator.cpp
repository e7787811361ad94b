/*
 * Translates a text by looking it up whole first and cutting it up only when that fails. load
 * turns dictionary entries into exact texts or regular expressions; tr removes outer white space,
 * and tx then tries the exact texts, the patterns, the text without edge punctuation and the
 * pieces between separators, in that order. Captures and pieces come back into tx through part,
 * one level deeper. A pattern or separator result that still holds Cyrillic letters serves only as
 * a fallback while a fuller one is sought. Results and untranslated texts are remembered until the
 * next successful load.
 */
#include "translator.h"

#include <algorithm>

#include "common/json.h"
#include "engine/core/text.h"

namespace kvhost {

namespace {

// Beyond this depth tx still tries exact texts and patterns but no longer cuts the text up.
constexpr int kMaxDepth = 6;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

struct Trimmed {
    std::string lead, core, trail;
};

// The three parts joined give s again; for white space alone, lead holds everything and core is
// empty.
Trimmed trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a])) ++a;
    while (b > a && isSpace(s[b - 1])) --b;
    return {s.substr(0, a), s.substr(a, b - a), s.substr(b)};
}

// Characters that may end or begin a text around a translatable part.
const std::vector<std::string> kTrailing = {"—", "·", ":", ",", ";", "("};
const std::vector<std::string> kLeading = {"—", "·", ":", ",", ";", ")"};

// Length of the run of the given characters and white space at the end
// (or start) of s.
size_t runAtEnd(const std::string& s, const std::vector<std::string>& chars) {
    size_t end = s.size();
    for (bool more = true; more && end > 0;) {
        more = false;
        if (isSpace(s[end - 1])) {
            --end;
            more = true;
            continue;
        }
        // Whole UTF-8 strings are compared, since "—" takes three bytes: "Име — " ends in a run of
        // 5 bytes.
        for (const std::string& c : chars)
            if (end >= c.size() && s.compare(end - c.size(), c.size(), c) == 0) {
                end -= c.size();
                more = true;
                break;
            }
    }
    return s.size() - end;
}

size_t runAtStart(const std::string& s, const std::vector<std::string>& chars) {
    size_t at = 0;
    for (bool more = true; more && at < s.size();) {
        more = false;
        if (isSpace(s[at])) {
            ++at;
            more = true;
            continue;
        }
        for (const std::string& c : chars)
            if (s.compare(at, c.size(), c) == 0) {
                at += c.size();
                more = true;
                break;
            }
    }
    return at;
}

// The key as an anchored expression: literal text, each {n} a lazy capture.
bool compilePattern(const std::string& key, std::string& expr, std::vector<int>& numbers) {
    static const std::string special = R"(\^$.|?*+()[]{}/)";
    expr.clear();
    numbers.clear();
    for (size_t i = 0; i < key.size();) {
        if (key[i] == '{') {
            size_t j = i + 1;
            while (j < key.size() && key[j] >= '0' && key[j] <= '9') ++j;
            // Braces without digits between them fall through and are matched literally.
            if (j > i + 1 && j < key.size() && key[j] == '}') {
                numbers.push_back(std::stoi(key.substr(i + 1, j - i - 1)));
                // [\s\S] also matches line breaks, which "." does not, and + demands at least one
                // character. "Ред {0} от {1}" gives two captures and numbers {0, 1}.
                expr += "([\\s\\S]+?)";
                i = j + 1;
                continue;
            }
        }
        if (special.find(key[i]) != std::string::npos) expr += '\\';
        expr += key[i++];
    }
    return !numbers.empty();
}

// Tried from first to last, so the first one found in a text decides its cut; the second string
// joins the translated pieces.
const std::vector<std::pair<std::string, std::string>> kSeparators = {
    {"; ", "; "}, {" — ", " — "}, {" · ", " · "}, {": ", ": "}, {", ", ", "}, {" и ", " and "}};

std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t p; (p = s.find(sep, at)) != std::string::npos; at = p + sep.size()) out.push_back(s.substr(at, p - at));
    out.push_back(s.substr(at));
    return out;
}

}  // namespace

bool hasCyrillic(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // In UTF-8 the lead bytes 0xD0 to 0xD3 with one continuation byte cover exactly this
        // block.
        if (b >= 0xD0 && b <= 0xD3 && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) return true;
    }
    return false;
}

bool Translator::load(std::string_view json, std::string& err) {
    kv::Value doc;
    kv::JsonError jerr;
    if (!kv::parseJSON(json, doc, &jerr) || !doc.isRecord()) {
        err = "the dictionary is not a JSON object";
        return false;
    }
    // Filled aside and moved in at the end, so that a failure halfway cannot leave a mixed
    // dictionary.
    std::unordered_map<std::string, std::string> exact;
    std::vector<Pattern> patterns;
    for (const auto& [key, value] : doc.asRecord()) {
        if (key.rfind("//", 0) == 0 || !value.isString()) continue;
        std::string expr;
        std::vector<int> numbers;
        if (compilePattern(key, expr, numbers)) {
            try {
                patterns.push_back(Pattern{std::regex(expr, std::regex::ECMAScript), numbers, kv::str(value), key.size()});
            } catch (const std::regex_error&) {
                err = "unusable pattern: " + key;
                return false;
            }
        } else {
            // Trimmed because tr looks up trimmed text; of keys equal after trimming, the later
            // one wins.
            exact[trimmed(key).core] = kv::str(value);
        }
    }
    // Longer keys go first, so "Файл {0}" is tried before the broader "{0}"; equal lengths keep
    // the order read.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const Pattern& a, const Pattern& b) { return a.keyLength > b.keyLength; });
    exact_ = std::move(exact);
    patterns_ = std::move(patterns);
    // Both were worked out with the old dictionary.
    cache_.clear();
    missing_.clear();
    return true;
}

// White space around a capture or piece is set aside for the lookup and put back afterwards.
std::string Translator::part(const std::string& text, int depth) {
    if (!hasCyrillic(text)) return text;
    Trimmed t = trimmed(text);
    std::optional<std::string> r = tx(t.core, depth);
    return t.lead + (r ? *r : t.core) + t.trail;
}

std::optional<std::string> Translator::fromPatterns(const std::string& text, int depth,
                                                    std::optional<std::string>& fallback) {
    std::smatch m;
    for (const Pattern& p : patterns_) {
        if (!std::regex_match(text, m, p.re)) continue;
        std::string out;
        const std::string& v = p.value;
        for (size_t i = 0; i < v.size();) {
            if (v[i] == '{') {
                size_t j = i + 1;
                while (j < v.size() && v[j] >= '0' && v[j] <= '9') ++j;
                if (j > i + 1 && j < v.size() && v[j] == '}') {
                    const int n = std::stoi(v.substr(i + 1, j - i - 1));
                    // The value may reorder placeholders: with numbers {1, 0}, "{0}" is found at
                    // index 1 and takes capture 2. A number absent from the key adds nothing.
                    auto at = std::find(p.numbers.begin(), p.numbers.end(), n);
                    if (at != p.numbers.end()) out += part(m[1 + (at - p.numbers.begin())].str(), depth + 1);
                    i = j + 1;
                    continue;
                }
            }
            out += v[i++];
        }
        if (!hasCyrillic(out)) return out;
        if (!fallback) fallback = out;
    }
    return std::nullopt;
}

std::optional<std::string> Translator::bySeparators(const std::string& text, int depth,
                                                    std::optional<std::string>& fallback) {
    for (const auto& [sep, joined] : kSeparators) {
        if (text.find(sep) == std::string::npos) continue;
        std::string out;
        bool first = true;
        for (const std::string& piece : split(text, sep)) {
            if (!first) out += joined;
            first = false;
            out += part(piece, depth + 1);
        }
        if (!hasCyrillic(out)) return out;
        if (!fallback) fallback = out;
        // Other separators are left to the pieces: "Файл; ред, име" is cut at "; " here and at ",
        // " one level down.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> Translator::tx(const std::string& text, int depth) {
    if (auto it = exact_.find(text); it != exact_.end()) return it->second;
    std::optional<std::string> fallback;
    if (auto r = fromPatterns(text, depth, fallback)) return r;
    if (depth > kMaxDepth) return fallback;

    // Edge punctuation is copied as it stands: "Име:" is looked up as "Име" and gets its colon
    // back. A text of nothing but such characters is not cut, as nothing would be left to look up.
    if (size_t run = runAtEnd(text, kTrailing); run > 0 && run < text.size()) {
        if (auto r = tx(text.substr(0, text.size() - run), depth + 1)) return *r + text.substr(text.size() - run);
    }
    if (size_t run = runAtStart(text, kLeading); run > 0 && run < text.size()) {
        if (auto r = tx(text.substr(run), depth + 1)) return text.substr(0, run) + *r;
    }
    if (auto r = bySeparators(text, depth, fallback)) return r;
    return fallback;
}

std::string Translator::tr(const std::string& text) {
    if (empty() || text.empty() || !hasCyrillic(text)) return text;
    if (auto it = cache_.find(text); it != cache_.end()) return it->second;
    Trimmed t = trimmed(text);
    std::optional<std::string> r = tx(t.core, 0);
    // A partial translation is returned but still counts as missing.
    if (!r || hasCyrillic(*r)) missing_.insert(t.core);
    std::string out = t.lead + (r ? *r : t.core) + t.trail;
    cache_.emplace(text, out);
    return out;
}

}  // namespace kvhost
