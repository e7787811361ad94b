#include "rule_text.h"

#include <algorithm>
#include <cstddef>
#include <map>

#include "common/instant.h"
#include "common/json.h"
#include "engine/core/numbers.h"

namespace kv {

extern const unsigned char kRuleTextsJson[];
extern const std::size_t kRuleTextsJsonSize;

namespace {

struct Templates {
    std::string bg, en;
};

using Table = std::map<std::string, Templates, std::less<>>;

Table readTable() {
    Value doc;
    Table table;
    if (!parseJSON(ruleTextsJson(), doc) || !doc.isRecord()) return table;
    for (const auto& [piece, langs] : doc.asRecord()) {
        const Record* r = langs.record();
        if (!r || !r->at("bg").isString() || !r->at("en").isString()) continue;
        table[piece] = Templates{r->at("bg").asString(), r->at("en").asString()};
    }
    return table;
}

const Table& table() {
    static const Table t = readTable();
    return t;
}

// A parameter as text: from params, else the violation's own key.
std::string param(const Record& violation, const Record* params, std::string_view name, bool asHours) {
    const Value* v = params ? params->find(name) : nullptr;
    if (!v || v->isNull()) v = violation.find(name);
    if (!v || v->isNull()) return "";
    if (v->isString()) return v->asString();
    // A whole number (a reader may give it as a floating number).
    const std::optional<int64_t> n = v->isNumber() ? toInt(*v) : std::nullopt;
    if (!n) return "";
    return asHours ? hmf(*n) : std::to_string(*n);
}

void fill(std::string_view tpl, const Record& violation, const Record* params, std::string& out) {
    for (size_t i = 0; i < tpl.size();) {
        if (tpl[i] != '{') {
            // The text up to the next brace, at once.
            const size_t open = std::min(tpl.find('{', i), tpl.size());
            out.append(tpl.substr(i, open - i));
            i = open;
            continue;
        }
        const size_t close = tpl.find('}', i);
        if (close == std::string_view::npos) {
            out += tpl[i++];
            continue;
        }
        std::string_view name = tpl.substr(i + 1, close - i - 1);
        const bool asHours = name.size() > 3 && name.substr(name.size() - 3) == ":hm";
        if (asHours) name.remove_suffix(3);
        out += param(violation, params, name, asHours);
        i = close + 1;
    }
}

}  // namespace

std::string_view ruleTextsJson() {
    return std::string_view(reinterpret_cast<const char*>(kRuleTextsJson), kRuleTextsJsonSize);
}

bool hasRuleText(std::string_view piece) { return table().find(piece) != table().end(); }

namespace {

void piece(std::string_view name, const Record& violation, const Record* params, Lang lang, std::string& out) {
    auto it = table().find(name);
    if (it != table().end()) fill(lang == Lang::Bg ? it->second.bg : it->second.en, violation, params, out);
}

}  // namespace

std::string ruleText(const Record& violation, Lang lang) {
    std::string out;
    const List* pieces = violation.at("message").list();
    if (!pieces) return out;
    const Record* params = violation.at("params").record();
    for (const Value& name : *pieces)
        if (name.isString()) piece(name.asString(), violation, params, lang, out);
    return out;
}

std::string messageText(const RuleMessage& message, Lang lang) {
    std::string out;
    const Record none;
    for (const std::string& name : message.pieces) piece(name, none, &message.params, lang, out);
    return out;
}

}  // namespace kv
