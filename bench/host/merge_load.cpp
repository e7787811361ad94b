// POST /api/merge of 60 synthetic card downloads of 28 consecutive days each,
// through the real executable and the real decoder, against the same 60
// files sent one by one to POST /api/parse. Prints the median latency of
// the merge, the median of the summed single parses, the in-process time of
// Merge alone, and the host's peak resident memory (VmHWM) before and after.
// usage: merge_load [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/host/load_util.h"
#include "common/json.h"
#include "engine/analysis/analyze.h"
#include "engine/core/value_views.h"
#include "engine/engine.h"
#include "tests/engine/card_period.h"
#include "tests/host/harness.h"

using Clock = std::chrono::steady_clock;

using bench::median;
using bench::msSince;
using bench::statusKB;

namespace {

constexpr int kFiles = 60;
constexpr int kDaysPerFile = 28;


std::vector<kvtest::Upload> makeUploads(size_t& totalBytes) {
    std::vector<kvtest::Upload> files;
    totalBytes = 0;
    for (int i = 0; i < kFiles; ++i) {
        std::vector<uint8_t> b = cardperiod::download(i * kDaysPerFile, i * kDaysPerFile + kDaysPerFile - 1);
        if (b.empty()) {
            std::fprintf(stderr, "synthetic card %d could not be written\n", i);
            std::exit(1);
        }
        totalBytes += b.size();
        files.push_back({"files", "card-" + std::to_string(i) + ".ddd", std::string(b.begin(), b.end())});
    }
    return files;
}

// Merge alone, in process, on the summaries the host would hand it.
void inProcessMerge(const std::vector<kvtest::Upload>& files, int runs) {
    const long before = statusKB(::getpid(), "VmRSS");
    std::vector<kv::Record> summaries;
    size_t jsonBytes = 0;
    for (const auto& f : files) {
        summaries.push_back(cardperiod::summary(std::vector<uint8_t>(f.data.begin(), f.data.end()), f.fileName));
        jsonBytes += kv::toJSON(kv::Value(summaries.back())).size();
    }
    std::printf("in-process: the %d summaries take +%ld kB resident (%zu bytes as JSON)\n", kFiles,
                statusKB(::getpid(), "VmRSS") - before, jsonBytes);
    std::vector<double> ms, analysis;
    size_t days = 0;
    for (int r = 0; r < runs; ++r) {
        auto t = Clock::now();
        kv::MergeResult m = kv::Merge(summaries);
        ms.push_back(msSince(t));
        if (!m.ok) {
            std::fprintf(stderr, "merge refused: %s\n", m.error.message.c_str());
            std::exit(1);
        }
        days = kv::orList(m.summary.at("days")).size();
        t = Clock::now();
        kv::AnalyzeCard(m.summary);  // the analysis step again, alone
        analysis.push_back(msSince(t));
    }
    std::printf("in-process Merge of %d summaries (%zu merged days): median %.1f ms, of which the analysis %.1f ms\n",
                kFiles, days, median(ms), median(analysis));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    size_t inputBytes = 0;
    const std::vector<kvtest::Upload> files = makeUploads(inputBytes);
    std::printf("%d card downloads of %d days, %zu bytes in all\n", kFiles, kDaysPerFile, inputBytes);
    const std::vector<std::pair<std::string, std::string>> gzip = {{"Accept-Encoding", "gzip"}};

    // The sum of 60 single parses, on a host of its own.
    {
        kvtest::Host host({}, false);
        if (!host.ok()) {
            std::fprintf(stderr, "could not start kestrelview from %s\n", kvtest::binDir().c_str());
            return 1;
        }
        std::vector<double> sums;
        for (int r = 0; r < runs; ++r) {
            double sum = 0;
            for (const auto& f : files) {
                auto t = Clock::now();
                kvtest::Reply rep = host.upload("/api/parse", {{"file", f.fileName, f.data}}, gzip);
                sum += msSince(t);
                if (rep.status != 200) {
                    std::fprintf(stderr, "parse %s: %d %s\n", f.fileName.c_str(), rep.status, rep.body.substr(0, 200).c_str());
                    return 1;
                }
            }
            sums.push_back(sum);
        }
        std::printf("sum of %d single parses: median %.1f ms over %d runs; host VmHWM %ld kB\n", kFiles, median(sums),
                    runs, statusKB(host.pid(), "VmHWM"));
    }

    // The merge, on a fresh host so that its peak memory is the merge's own.
    kvtest::Host host({}, false);
    if (!host.ok()) return 1;
    const long idleKB = statusKB(host.pid(), "VmHWM");
    std::vector<double> ms;
    size_t answerBytes = 0;
    for (int r = 0; r < runs; ++r) {
        auto t = Clock::now();
        kvtest::Reply rep = host.upload("/api/merge", files, gzip);
        ms.push_back(msSince(t));
        if (rep.status != 200) {
            std::fprintf(stderr, "merge: %d %s\n", rep.status, rep.body.substr(0, 300).c_str());
            return 1;
        }
        answerBytes = rep.body.size();
    }
    const long peakKB = statusKB(host.pid(), "VmHWM");
    std::printf("POST /api/merge of %d files: median %.1f ms over %d runs (answer %zu bytes of JSON)\n", kFiles,
                median(ms), runs, answerBytes);
    std::printf("host VmHWM: %ld kB idle, %ld kB after the merges (+%ld kB, %.1f x the %zu kB of input)\n", idleKB,
                peakKB, peakKB - idleKB, double(peakKB - idleKB) / (double(inputBytes) / 1024.0), inputBytes / 1024);
    inProcessMerge(files, runs);
    return 0;
}
