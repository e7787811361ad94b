// The messages of the rule catalogue as data: a violation names the pieces
// of its message and carries their parameters; each piece has a Bulgarian
// and an English template (engine/analysis/rule_texts.json, built in). The
// summary's "text" is the Bulgarian; the English is written from the same
// pieces and parameters, never from the Bulgarian sentence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"

namespace kv {

enum class Lang { Bg, En };

// What an emitter says: the pieces in order and their named parameters.
// Templates may also name the violation's own actual, norm and over.
struct RuleMessage {
    std::vector<std::string> pieces;
    Record params;

    RuleMessage() = default;
    explicit RuleMessage(std::string first) { pieces.push_back(std::move(first)); }
    // The pieces and parameters of another message after these. On a
    // temporary each returns the message itself, so that a message built in
    // one expression is moved, not copied, into its violation.
    RuleMessage& then(const RuleMessage& more) & {
        pieces.insert(pieces.end(), more.pieces.begin(), more.pieces.end());
        for (const auto& [name, v] : more.params) params.set(name, v);
        return *this;
    }
    RuleMessage& then(std::string piece) & {
        pieces.push_back(std::move(piece));
        return *this;
    }
    RuleMessage& with(std::string_view name, Value v) & {
        params.set(name, std::move(v));
        return *this;
    }
    RuleMessage&& then(const RuleMessage& more) && { return std::move(then(more)); }
    RuleMessage&& then(std::string piece) && { return std::move(then(std::move(piece))); }
    RuleMessage&& with(std::string_view name, Value v) && { return std::move(with(name, std::move(v))); }
};

// The message of a violation record (its "message" and "params", and its
// actual, norm and over) in a language. A piece the table lacks writes
// nothing; so does a parameter the violation lacks.
std::string ruleText(const Record& violation, Lang lang);

// A message on its own (its parameters only) in a language.
std::string messageText(const RuleMessage& message, Lang lang);

// A violation's own numbers, which its templates may name (actual, norm,
// over) where its parameters do not hold them.
struct OwnNumbers {
    std::optional<int64_t> actual, norm, over;
};

// The message of a violation from its struct: the same text as ruleText
// gives for its record.
std::string messageText(const RuleMessage& message, const OwnNumbers& own, Lang lang);

// Whether the table has a template of the piece in both languages.
bool hasRuleText(std::string_view piece);

// The table as its JSON text ({piece: {bg, en}}), as the page reads it.
std::string_view ruleTextsJson();

}  // namespace kv
