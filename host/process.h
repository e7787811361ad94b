// Runs a child program with its standard input fed from memory and its
// standard output and error collected whole, under a deadline. The child is
// killed at the deadline and always reaped.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kvhost {

struct ProcessResult {
    bool started = false;
    std::string startError;  // why it could not be started
    bool timedOut = false;
    int exitCode = -1;       // -1 when killed by a signal
    std::string out;
    std::string err;
};

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                         std::string_view input, std::chrono::milliseconds deadline);

// Starts a program that outlives this one: its own session (on Windows a
// hidden window, detached from the console, in a new process group), no
// standard input or output of ours, not waited for. "" when it started,
// else why not.
std::string startDetached(const std::string& exe, const std::vector<std::string>& args);

// ".exe" on Windows, "" elsewhere.
extern const char* const kExeSuffix;

}  // namespace kvhost
