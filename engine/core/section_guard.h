// The guarded section runner: a failing section of the summary or of the
// analysis costs that section and leaves one warning.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/value.h"

namespace kv {

namespace detail {
void recordSectionFailure(Record& summary, std::string_view title, const std::string& message);
std::string currentExceptionMessage();
}  // namespace detail

// Runs fn(). When it throws, the failure is logged ("section %s: %v"), one
// warning is appended to summary["warnings"] and the result is empty
// (nullopt; false for a fn returning void).
template <class F>
auto safe(Record& summary, std::string_view title, F&& fn) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        try {
            fn();
            return true;
        } catch (...) {
            detail::recordSectionFailure(summary, title, detail::currentExceptionMessage());
            return false;
        }
    } else {
        try {
            return std::optional<R>(fn());
        } catch (...) {
            detail::recordSectionFailure(summary, title, detail::currentExceptionMessage());
            return std::optional<R>();
        }
    }
}

// A failure raised by a helper on malformed input (its what() is the text
// shown after the section title).
struct DataError : std::exception {
    explicit DataError(std::string m) : message(std::move(m)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

}  // namespace kv
