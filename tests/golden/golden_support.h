// The real downloads the golden tests run on when ../shared/samples is
// there, the folder git ignores where their goldens are written, and the
// reading and writing of golden files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>

namespace golden {

struct Sample {
    const char* name;
    const char* kind;  // "card" or "vu": the folder and the decoder's mode
};

inline const Sample kSamples[] = {
    {"es-card-gen1-2007", "card"},     {"es-card-gen1-2022", "card"},
    {"rus-card-gen1-aetr", "card"},    {"rus-national-card-nonstandard", "card"},
    {"se-testcard-gen2", "card"},      {"testcard-gen1-musterfrau", "card"},
    {"es-vu-gen1-5104JNL", "vu"},      {"es-vu-gen1-4449KCW-2022", "vu"},
    {"es-vu-gen1-4449KCW-2023", "vu"}, {"pl-vu-gen2v2", "vu"},
};

inline void PrintTo(const Sample& c, std::ostream* os) { *os << c.name; }

inline std::filesystem::path samplesGoldenDir() {
    if (const char* d = std::getenv("KV_GOLDEN_SAMPLES_DIR"); d && *d) return d;
    return std::filesystem::path(KV_SOURCE_DIR) / "tests" / "golden" / "samples";
}

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

inline bool writeText(const std::filesystem::path& p, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
    return bool(f);
}

}  // namespace golden
