/*
 * Formats each line before taking the mutex that guards the shared file pointer, so lines from
 * concurrent threads never interleave.
 */
#include "log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform.h"

namespace kvhost {

namespace {
std::mutex g_mu;
std::FILE* g_file = nullptr;
}  // namespace

bool openLog(const std::string& path) {
    std::FILE* f = openLogFile(path);
    std::lock_guard<std::mutex> lock(g_mu);
    if (!f) return false;
    g_file = f;
    return true;
}

void logLine(const std::string& line) {
    std::time_t now = std::time(nullptr);
    // Filled by the reentrant calls, since std::localtime shares one buffer between threads.
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    // The stamp takes 20 characters plus the terminator.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
    std::string out = stamp + line;
    if (out.empty() || out.back() != '\n') out += '\n';
    std::lock_guard<std::mutex> lock(g_mu);
    std::FILE* f = g_file ? g_file : stderr;
    std::fwrite(out.data(), 1, out.size(), f);
    // Flushed per line, because std::_Exit need not flush buffers.
    std::fflush(f);
}

}  // namespace kvhost
