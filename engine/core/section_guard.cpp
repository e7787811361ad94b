/*
 * Turns a caught exception into a log line and a summary warning for the guarded runner.
 */
#include "section_guard.h"

#include "engine/core/log_sink.h"

namespace kv {

namespace detail {

// Rethrows the exception being handled to learn its type, so call it only from a catch block:
// elsewhere the bare throw ends the program.
std::string currentExceptionMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

void recordSectionFailure(Record& summary, std::string_view title, const std::string& message) {
    std::string line = "section ";
    line += title;
    line += ": ";
    line += message;
    logLine(line);
    Value& w = summary["warnings"];
    if (!w.isList()) w = List{};
    std::string text = "Секция „";
    text += title;
    text += "“ не можа да се обработи: ";
    text += message;
    w.asList().emplace_back(std::move(text));
}

}  // namespace detail

}  // namespace kv
