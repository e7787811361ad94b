// Files per second of "kestrelview analyze" over a folder of 1,000 synthetic
// downloads (half 28-day card downloads, half 28-day unit downloads) with 1,
// 2 and 4 jobs: the real executable and the real decoder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "decoder/synth/vu_writer.h"
#include "tests/engine/card_period.h"

namespace fs = std::filesystem;

// Fills a temporary folder, named by process id so that concurrent runs stay apart, then times the
// analyze command over that same folder once per job count. The folder must outlive the last run,
// so it is removed only at the end.
int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path dir = fs::temp_directory_path() / ("kv-analyze-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        // Files 2k and 2k+1 cover the same 28 days, one as card and one as unit; file 600 starts
        // at day 0 again.
        const int first = (i / 2) % 300;
        std::vector<uint8_t> bytes;
        if (i % 2 == 0) {
            bytes = cardperiod::download(first, first + 27);
        } else {
            std::string err;
            synth::writeVu(cardperiod::unitDescription(first, first + 27), bytes, err);
        }
        // The unnamed stream closes when this statement ends, which flushes the file before the
        // command reads it.
        std::ofstream(dir / ("d" + std::to_string(i) + ".ddd"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::printf("%d downloads in %s\n", count, dir.c_str());
    for (int jobs : {1, 2, 4}) {
        const std::string cmd = std::string("'") + KV_BIN_DIR + "/kestrelview' analyze --format json -j " +
                                std::to_string(jobs) + " '" + dir.string() + "' >/dev/null 2>&1";
        const auto t0 = std::chrono::steady_clock::now();
        // The time includes starting the shell and the process.
        const int rc = std::system(cmd.c_str());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // system returns a wait status, not the exit code: 256 means exit 1.
        std::printf("-j %d: %.2f s, %.1f files/s (exit %d)\n", jobs, s, count / s, WEXITSTATUS(rc));
    }
    fs::remove_all(dir);
    return 0;
}
