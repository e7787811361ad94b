// The two decoding entry points of dddparser and the log they write to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/json_out.h"
#include "decoder/trust.h"

namespace kv {
class Record;
}

namespace ddd {

// Log lines for standard error. Each line written out starts with the local
// date and time ("2006/01/02 15:04:05 ") so the host can drop those two
// fields; "warn" and "error" lines become notes for the user. A file full of
// damage would make millions of warnings: after kMaxNotes "warn" and "info"
// lines one line says that the rest are left out; "error" lines always pass.
class Log {
public:
    static constexpr size_t kMaxNotes = 1000;

    explicit Log(bool echo = true) : echo_(echo) {}
    // A log whose lines are handed on later, in the order of the input rather
    // than the order they were made in: nothing is echoed, and replay() passes
    // them through another log as if logged there.
    static Log deferred() {
        Log l(false);
        l.deferred_ = true;
        return l;
    }
    void info(const std::string& msg) { note("info: " + msg); }
    void warn(const std::string& msg) { note("warn: " + msg); }
    void error(const std::string& msg) { write("error: " + msg); }
    const std::vector<std::string>& lines() const { return lines_; }
    // No further "warn" or "info" line is kept: a loop over the input can
    // skip composing one.
    bool full() const { return notes_ > kMaxNotes; }
    // The lines of a deferred log, as its info(), warn() and error() calls
    // would have logged them here.
    void replay(const Log& deferred);

private:
    void note(const std::string& line);
    void write(const std::string& line);
    bool echo_;
    bool deferred_ = false;
    size_t notes_ = 0;
    std::vector<std::string> lines_;
    std::vector<bool> isNote_;  // a deferred log's: which lines are notes
};

// Decode a driver-card download into json, the output object as one line of
// JSON (no newline). Returns false (with an error line logged) when the input
// is not a readable card download; a damaged block that can be skipped is
// logged as a warning and left out. With root keys, the signed blocks'
// "verified" flags say whether their signatures verify (signatures.h);
// without, every flag stays false.
bool decodeCard(const std::vector<uint8_t>& in, std::string& json, Log& log, const sig::RootKeys& keys = {});

// The same for a vehicle-unit download.
bool decodeVu(const std::vector<uint8_t>& in, std::string& json, Log& log, const sig::RootKeys& keys = {});

// The output handed to sink in parts, in order, as it is put together, so
// that the text (of a long unit download with detailed speed, hundreds of
// megabytes) is never held twice: dddparser writes each part out at once.
// Nothing is handed over when the decode fails.
bool decodeCard(const std::vector<uint8_t>& in, const JsonSink& sink, Log& log, const sig::RootKeys& keys = {});
bool decodeVu(const std::vector<uint8_t>& in, const JsonSink& sink, Log& log, const sig::RootKeys& keys = {});

// The same, parsed into a Record (the dddreader_value library, which the
// tests and benchmarks link; every number in it is a double, as the host
// reads the output).
bool decodeCard(const std::vector<uint8_t>& in, kv::Record& out, Log& log, const sig::RootKeys& keys = {});
bool decodeVu(const std::vector<uint8_t>& in, kv::Record& out, Log& log, const sig::RootKeys& keys = {});

}  // namespace ddd
