/*
 * Feeds one download to the decoder process and sorts out how it ended. Timeout, oversized output
 * and abnormal end are checked first, since output and notes mean little after those; then come
 * start failure, exit code and blank output. Only after that is the answer shown to onText and
 * parsed. Every failure is returned as an ApiError with a text for the user, while internal
 * details go to the log.
 */
#include "decoder_runner.h"

#include <cstdio>

#include "common/json.h"
#include "log.h"
#include "platform.h"
#include "process.h"

namespace kvhost {

namespace {

constexpr size_t kMaxNotes = 50;
constexpr size_t kMaxLog = 4u << 20;

const char* const kNotDecoded = "Файлът не можа да бъде декодиран.";

std::string_view trimWS(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// The match is case-sensitive: a line with only "Error" or "WARN" is not a note.
bool isNoteLine(std::string_view line) {
    auto has = [&](const char* w) { return line.find(w) != std::string_view::npos; };
    if (!has("error") && !has("warn")) return false;
    return !has("pk file") && !has("loaded certificates") && !has("length 0 < 4");
}

// The line split at single spaces into at most three pieces; the last one.
std::string noteText(std::string_view line) {
    size_t a = line.find(' ');
    if (a == std::string_view::npos) return std::string(line);
    size_t b = line.find(' ', a + 1);
    if (b == std::string_view::npos) return std::string(line.substr(a + 1));
    return std::string(line.substr(b + 1));
}

// The user's words for a decoder that did not exit by itself: killed, or
// crashed (on Windows a crash is an exception status).
std::string abnormalEnd(const ProcessResult& pr) {
    if (pr.crashStatus != 0) {
        char hex[24];  // "0x" and up to 16 digits
        std::snprintf(hex, sizeof hex, "0x%08lX", pr.crashStatus);
        return std::string("Декодерът завърши аварийно (код на изход ") + hex + ").";
    }
    return "Декодерът завърши аварийно (сигнал " + std::to_string(pr.signal) + ").";
}

}  // namespace

std::vector<std::string> decoderNotes(std::string_view text) {
    std::vector<std::string> notes;
    size_t pos = 0;
    // The <= lets empty text or text ending in a newline through for one last empty line, which
    // isNoteLine rejects.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a line ended the Windows way
        if (isNoteLine(line)) notes.push_back(noteText(line));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return notes;
}

DecoderRunner::DecoderRunner(const std::string& appDir)
    : bin_(joinPath(appDir, std::string("dddparser") + kExeSuffix)), keys_(joinPath(appDir, "keys")), dir_(appDir) {}

// One certificate file stands for the whole key set; run() uses the keys folder as working
// directory only when it is there.
bool DecoderRunner::keysLoaded() const { return fileExists(joinPath(joinPath(keys_, "pks1"), "EC_PK.bin")); }

bool DecoderRunner::available() const { return fileExists(bin_); }

std::variant<DecodeOutput, ApiError> DecoderRunner::run(std::string_view bytes, const std::string& kind,
                                                        const TextSeen& onText) const {
    const std::string cwd = keysLoaded() ? keys_ : dir_;
    ProcessLimits limits;
    limits.deadline = deadline_;
    limits.maxOut = maxOutput_;
    limits.maxErr = kMaxLog;
    ProcessResult pr = runProcess(bin_, {"-" + kind}, cwd, bytes, limits);
    if (pr.timedOut) return ApiError{504, "Обработката на файла отне твърде дълго."};
    if (pr.outputTooLarge) {
        logLine("decoder: internal failure: output over " + std::to_string(maxOutput_ >> 20) + " MiB, stopped");
        return ApiError{422, std::string(kNotDecoded) + " Резултатът от декодирането е твърде голям (над " +
                                 std::to_string(maxOutput_ >> 20) + " MB)."};
    }
    if (pr.signal != 0) {
        logLine("decoder: internal failure: ended by signal " + std::to_string(pr.signal) + " (" + pr.signalName +
                ")");
        // Whatever it wrote last is not why it ended.
        return ApiError{422, std::string(kNotDecoded) + " " + abnormalEnd(pr)};
    }
    if (!pr.started && available()) {
        logLine("decoder: internal failure: " + pr.startError);
    }

    std::vector<std::string> notes = decoderNotes(pr.err);
    // An exit code of 0 is not enough: blank output also counts as failure.
    bool failed = !pr.started || pr.exitCode != 0 || trimWS(pr.out).empty();
    if (failed) {
        if (!available())
            return ApiError{422, "Липсва програмата за декодиране (dddparser) — преинсталирайте Kestrelview."};
        // The last note is taken as the reason, from the full list; the cut to 50 comes only on
        // success.
        if (!notes.empty()) return ApiError{422, std::string(kNotDecoded) + " " + notes.back()};
        return ApiError{422, kNotDecoded};
    }
    // A view into pr.out, valid only while that string is left unchanged.
    const std::string_view json = trimWS(pr.out);
    if (onText) onText(json);
    kv::Value parsed;
    if (!kv::parseJSON(pr.out, parsed, nullptr, kv::kDecoderOutputRead) || !parsed.isRecord())
        return ApiError{422, kNotDecoded};
    if (notes.size() > kMaxNotes) notes.resize(kMaxNotes);
    // The tail goes first, because removing the front shifts the text and json's offsets would no
    // longer fit. For "\n{}\n" this cuts at 3, then drops 1 character, leaving "{}".
    pr.out.erase(size_t(json.data() + json.size() - pr.out.data()));
    pr.out.erase(0, size_t(json.data() - pr.out.data()));
    return DecodeOutput{std::move(parsed.asRecord()), std::move(pr.out), std::move(notes)};
}

}  // namespace kvhost
