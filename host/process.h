// Runs a child program with its standard input fed from memory and its
// standard output and error collected in memory up to a cap, under a
// deadline. The child runs in a process group of its own (a job on Windows);
// at the deadline, or when its output passes the cap, the whole group is
// killed. The child is always reaped.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvhost {

struct ProcessLimits {
    std::chrono::milliseconds deadline{60000};
    size_t maxOut = size_t(-1);  // standard output beyond this kills the child
    size_t maxErr = size_t(-1);  // standard error beyond this is read and dropped
};

struct ProcessResult {
    bool started = false;
    std::string startError;  // why it could not be started
    bool timedOut = false;
    bool outputTooLarge = false;  // killed because standard output passed maxOut
    int exitCode = -1;            // -1 when it did not exit by itself
    int signal = 0;               // the signal that ended it (a crash, or a kill from outside)
    std::string signalName;       // its description
    unsigned long crashStatus = 0;  // Windows: the exception status a crash ended it with
    std::string out;
    std::string err;
};

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                         std::string_view input, const ProcessLimits& limits);

// Starts a program that outlives this one: its own session (on Windows a
// hidden window, detached from the console, in a new process group), no
// standard input or output of ours, not waited for. "" when it started,
// else why not.
std::string startDetached(const std::string& exe, const std::vector<std::string>& args);

// ".exe" on Windows, "" elsewhere.
extern const char* const kExeSuffix;

}  // namespace kvhost
