// Runs the external decoder on one download: the bytes on its standard
// input, one JSON object expected on its standard output, notes for the user
// taken from its log on standard error.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api_error.h"
#include "common/value.h"

namespace kvhost {

struct DecodeOutput {
    kv::Record raw;    // detailed speeds held as byte lists
    std::string json;  // the decoder's answer as it wrote it, without surrounding blanks
    std::vector<std::string> notes;  // the first 50
};

class DecoderRunner {
public:
    // bin = dir/dddparser[.exe], keys = dir/keys.
    explicit DecoderRunner(const std::string& appDir);

    // Test settings, set only at start-up: another decoder executable, a
    // shorter deadline and a smaller output cap.
    void setBinary(std::string bin) { bin_ = std::move(bin); }
    void setDeadline(std::chrono::milliseconds d) { deadline_ = d; }
    void setMaxOutput(size_t bytes) { maxOutput_ = bytes; }

    bool keysLoaded() const;
    bool available() const;
    const std::string& binary() const { return bin_; }

    // onText, when given, sees the decoder's answer (as DecodeOutput::json)
    // as soon as the decoder has ended well, before it is read.
    using TextSeen = std::function<void(std::string_view)>;
    std::variant<DecodeOutput, ApiError> run(std::string_view bytes, const std::string& kind,
                                             const TextSeen& onText = {}) const;

private:
    std::string bin_, keys_, dir_;
    std::chrono::milliseconds deadline_{60000};
    // The decoder's answer for the largest download is well under this; more
    // means it has gone wrong, and holding it would only cost memory.
    size_t maxOutput_ = 256u << 20;
};

// Notes are the log lines that mention "error" or "warn" (but none of the
// decoder's routine key messages), without their date and time fields.
std::vector<std::string> decoderNotes(std::string_view stderrText);

}  // namespace kvhost
