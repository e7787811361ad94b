/*
 * Takes one analysis from its arguments to an exit status: the options are parsed, the decoder is
 * located, the paths become a list of inputs, and runBatch returns a BatchRun that is written out
 * as one text. Results go to standard output, while progress, errors and merge refusals go to
 * standard error, so the output can be piped. Failed files are reported after the results and
 * decide the exit status.
 */
#include "batch_cli.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "batch_options.h"
#include "batch_output.h"
#include "batch_run.h"
#include "embedded.h"
#include "platform.h"
#include "translator.h"

namespace kvhost {

namespace {

// "12/1000 files · 95.3 files/s · 0:10 left" on one line of standard error.
class ProgressLine {
public:
    explicit ProgressLine(bool on) : on_(on), start_(Clock::now()) {}
    void update(size_t done, size_t total) {
        if (!on_) return;
        const auto now = Clock::now();
        // At most one redraw per 200 ms, but the call with done equal to total gets through, so
        // the line ends at the full count and its newline is written.
        if (done < total && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        const double secs = std::chrono::duration<double>(now - start_).count();
        const double rate = secs > 0 ? double(done) / secs : 0;
        // Rounded to whole seconds: 200 of 1000 files after 2 s is 100 files/s, so 800 / 100 = 8
        // s, shown as 0:08. A rate of 0 skips the division.
        const long left = rate > 0 ? long(double(total - done) / rate + 0.5) : 0;
        // The carriage return overwrites the previous line; the trailing blanks cover what a
        // longer one left behind.
        std::fprintf(stderr, "\r%zu/%zu files · %.1f files/s · %ld:%02ld left   ", done, total, rate, left / 60,
                     left % 60);
        if (done == total) std::fputs("\n", stderr);
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    bool on_;
    Clock::time_point start_, last_{};
};

Translator englishTexts() {
    Translator t;
    const EmbeddedFile* dict = staticTree().find("i18n/en.json");
    std::string err;
    if (dict && !t.load(dict->data, err)) std::fprintf(stderr, "kestrelview analyze: English texts: %s\n", err.c_str());
    return t;
}

}  // namespace

int runAnalyze(const std::vector<std::string>& args) {
    BatchOptions opts;
    std::string message;
    switch (parseBatchOptions(args, opts, message)) {
        case BatchOutcome::Help: std::fputs(message.c_str(), stdout); return 0;
        case BatchOutcome::Bad: std::fputs(message.c_str(), stderr); return 2;
        case BatchOutcome::Run: break;
    }
    DecoderRunner decoder(appDir());
    if (std::string bin = envVar("KESTRELVIEW_DECODER"); !bin.empty()) decoder.setBinary(bin);
    if (!decoder.available()) {
        std::fprintf(stderr, "kestrelview analyze: the decoder %s is missing\n", decoder.binary().c_str());
        return 2;
    }
    const bool english = opts.lang == "en";
    const std::vector<BatchInput> inputs = collectInputs(opts.paths, english);
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one job.
    const unsigned jobs = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    ProgressLine progress(isTerminal(stderr) && inputs.size() > 1);
    const BatchRun run = runBatch(decoder, inputs, jobs, opts.merge, opts.from, opts.to, english,
                                  [&](size_t done, size_t total) { progress.update(done, total); });

    Translator dictionary = english ? englishTexts() : Translator();
    const Tr tr = [&](const std::string& s) { return dictionary.tr(s); };

    // The conditional yields a temporary string, which the reference keeps alive to the end of the
    // function.
    const std::string& format = opts.format.empty() ? std::string("table") : opts.format;
    const std::string text = format == "csv" ? csvText(run, english, tr) : format == "json" ? jsonText(run, english, tr)
                                                                                            : tableText(run, english, tr);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);

    bool failed = false, found = false;
    for (const FileReport& r : run.reports) {
        if (!r.error.empty()) {
            failed = true;
            std::fprintf(stderr, "%s: %s\n", r.file.c_str(), tr(r.error).c_str());
        }
        found = found || r.bad > 0 || !r.incomplete.empty();
    }
    for (const std::string& refusal : run.refusals)
        std::fprintf(stderr, "%s: %s\n", english ? "merge refused" : "обединяването е отказано", tr(refusal).c_str());
    if (inputs.empty()) {
        std::fputs(english ? "kestrelview analyze: no downloads found\n" : "kestrelview analyze: не са намерени файлове\n", stderr);
        return 2;
    }
    // A failure outranks infringements: one unreadable file among ten with infringements gives 2,
    // not 1. Merge refusals do not change the status.
    return failed ? 2 : found ? 1 : 0;
}

}  // namespace kvhost
