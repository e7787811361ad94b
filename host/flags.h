// Command line: single-dash flags (a double dash is accepted too).
#pragma once

#include <string>
#include <vector>

namespace kvhost {

struct Flags {
    std::string addr = "127.0.0.1:0";
    bool noWindow = false;
};

enum class FlagsOutcome { Run, Help, Bad };

// Parses the arguments after the program name. On Help or Bad, message
// holds what to print on standard error (the usage, after the complaint).
FlagsOutcome parseFlags(const std::vector<std::string>& args, const std::string& program, Flags& flags,
                        std::string& message);

}  // namespace kvhost
