// The command-line analysis of many downloads: each file through the same
// intake as an upload (kind detection, decoder process, summary and
// analysis), several at once, and optionally merged by card or vehicle.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch_files.h"
#include "batch_report.h"
#include "decoder_runner.h"

namespace kvhost {

struct BatchRun {
    std::vector<FileReport> reports;   // in input order; merged groups take the place of their first file
    std::vector<std::string> refusals;  // merges refused, one line per group
};

// Called after each file with the number done and the total.
using BatchProgress = std::function<void(size_t done, size_t total)>;

BatchRun runBatch(const DecoderRunner& decoder, const std::vector<BatchInput>& inputs, unsigned jobs, bool merge,
                  const std::string& from, const std::string& to, bool english, const BatchProgress& progress);

}  // namespace kvhost
