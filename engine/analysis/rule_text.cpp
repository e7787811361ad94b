#include "rule_text.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <type_traits>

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

// A number as digits, or as hours and minutes.
void appendNumber(std::optional<int64_t> n, bool asHours, std::string& out) {
    if (!n) return;
    if (asHours)
        out += hmf(*n);
    else
        out += std::to_string(*n);
}

// A parameter's value as text: a text as it is, a whole number (a reader
// may give it as a floating number) as digits or hours; anything else
// writes nothing.
void appendParam(const Value* v, bool asHours, std::string& out) {
    if (!v || v->isNull()) return;
    if (v->isString()) {
        out += v->asString();
        return;
    }
    appendNumber(v->isNumber() ? toInt(*v) : std::nullopt, asHours, out);
}

// A template filled in: param(name, asHours, out) appends the named
// parameter.
template <class Param>
void fill(std::string_view tpl, const Param& param, std::string& out) {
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
        param(name, asHours, out);
        i = close + 1;
    }
}

// The message's pieces in a language, each filled by param.
template <class Pieces, class Param>
void pieces(const Pieces& names, Lang lang, const Param& param, std::string& out) {
    for (const auto& name : names) {
        std::string_view n;
        if constexpr (std::is_same_v<std::decay_t<decltype(name)>, Value>) {
            if (!name.isString()) continue;
            n = name.asString();
        } else {
            n = name;
        }
        auto it = table().find(n);
        if (it != table().end()) fill(lang == Lang::Bg ? it->second.bg : it->second.en, param, out);
    }
}

// A named parameter: from params, else (when params lack it or hold null)
// from own.
template <class Own>
auto paramFrom(const Record* params, const Own& own) {
    return [params, &own](std::string_view name, bool asHours, std::string& out) {
        const Value* v = params ? params->find(name) : nullptr;
        if (v && !v->isNull())
            appendParam(v, asHours, out);
        else
            own(name, asHours, out);
    };
}

}  // namespace

std::string_view ruleTextsJson() {
    return std::string_view(reinterpret_cast<const char*>(kRuleTextsJson), kRuleTextsJsonSize);
}

bool hasRuleText(std::string_view piece) { return table().find(piece) != table().end(); }

std::string ruleText(const Record& violation, Lang lang) {
    std::string out;
    const List* names = violation.at("message").list();
    if (!names) return out;
    const auto own = [&](std::string_view name, bool asHours, std::string& o) {
        appendParam(violation.find(name), asHours, o);
    };
    pieces(*names, lang, paramFrom(violation.at("params").record(), own), out);
    return out;
}

std::string messageText(const RuleMessage& message, Lang lang) {
    std::string out;
    const auto none = [](std::string_view, bool, std::string&) {};
    pieces(message.pieces, lang, paramFrom(&message.params, none), out);
    return out;
}

std::string messageText(const RuleMessage& message, const OwnNumbers& own, Lang lang) {
    std::string out;
    out.reserve(256);  // most messages fit: the text grows once
    const auto numbers = [&](std::string_view name, bool asHours, std::string& o) {
        if (name == "actual")
            appendNumber(own.actual, asHours, o);
        else if (name == "norm")
            appendNumber(own.norm, asHours, o);
        else if (name == "over")
            appendNumber(own.over, asHours, o);
    };
    pieces(message.pieces, lang, paramFrom(&message.params, numbers), out);
    return out;
}

}  // namespace kv
