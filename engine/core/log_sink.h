// The engine writes no files itself: its log lines go to a sink the host
// installs at start. Without a sink, lines are dropped.
#pragma once

#include <functional>
#include <string>

namespace kv {

using LogSink = std::function<void(const std::string& line)>;

// Installs the sink (an empty function removes it). Thread-safe.
void setLogSink(LogSink sink);
// Hands one line (without newline) to the sink. Thread-safe.
void logLine(const std::string& line);

}  // namespace kv
