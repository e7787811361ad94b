/*
 * Holds one process-wide sink behind one mutex; the sink runs while that lock is held, so it must
 * not call logLine or setLogSink itself.
 */
#include "log_sink.h"

#include <mutex>

namespace kv {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& sinkSlot() {
    static LogSink s;
    return s;
}

}  // namespace

void setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void logLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sinkSlot()) sinkSlot()(line);
}

}  // namespace kv
