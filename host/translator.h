// Translation of the program's Bulgarian texts through a dictionary of the
// page's format: a JSON object from Bulgarian text to translated text, keys
// with {0}, {1}, ... as patterns, keys starting with "//" ignored. Composite
// texts are translated piece by piece, as the page does.
#pragma once

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvhost {

class Translator {
public:
    // An empty translator returns every text unchanged.
    Translator() = default;

    // Loads a dictionary; false with err set when the text is not a JSON
    // object of texts (the translator then stays as it was).
    bool load(std::string_view json, std::string& err);
    bool empty() const { return exact_.empty() && patterns_.empty(); }

    // The translation; the text itself without a dictionary, for an empty
    // text and for a text without Cyrillic letters.
    std::string tr(const std::string& text);

    // Texts that found no complete translation so far.
    const std::set<std::string>& missing() const { return missing_; }

private:
    struct Pattern {
        std::regex re;
        std::vector<int> numbers;  // the placeholder number of each capture, in order
        std::string value;
        size_t keyLength = 0;
    };

    std::optional<std::string> tx(const std::string& text, int depth);
    std::optional<std::string> fromPatterns(const std::string& text, int depth, std::optional<std::string>& fallback);
    std::optional<std::string> bySeparators(const std::string& text, int depth, std::optional<std::string>& fallback);
    std::string part(const std::string& text, int depth);

    std::unordered_map<std::string, std::string> exact_;
    std::vector<Pattern> patterns_;
    std::unordered_map<std::string, std::string> cache_;
    std::set<std::string> missing_;
};

// Any character of the Cyrillic block U+0400..U+04FF.
bool hasCyrillic(std::string_view text);

}  // namespace kvhost
