/*
 * Collects log lines and echoes them to standard error if asked. Notes are capped, direct writes
 * are not; a deferred log only stores both kinds, for replay() to pass on in order.
 */
#include <cstdio>
#include <ctime>

#include "decode.h"

namespace ddd {

void Log::note(const std::string& line) {
    if (deferred_) {
        // One more than the cap fills any log it is replayed into: the rest would be left out there.
        if (notes_ > kMaxNotes) return;
        ++notes_;
        lines_.push_back(line);
        isNote_.push_back(true);
        return;
    }
    if (notes_ > kMaxNotes) return;
    // With a cap of 3, the fourth note becomes the closing warning and later ones are dropped.
    if (++notes_ > kMaxNotes) {
        write("warn: more than " + std::to_string(kMaxNotes) + " warnings; the rest are left out");
        return;
    }
    write(line);
}

void Log::replay(const Log& deferred) {
    // isNote_ is filled only while deferring, so the log passed in must be a deferred one.
    for (size_t i = 0; i < deferred.lines_.size(); ++i) {
        if (deferred.isNote_[i])
            note(deferred.lines_[i]);
        else
            write(deferred.lines_[i]);
    }
}

void Log::write(const std::string& line) {
    lines_.push_back(line);
    if (deferred_) {
        isNote_.push_back(false);
        return;
    }
    if (!echo_) return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

}  // namespace ddd
