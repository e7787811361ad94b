// "kestrelview analyze": checks many downloads from the command line.
#pragma once

#include <string>
#include <vector>

namespace kvhost {

// Runs the analysis with the arguments after "analyze"; returns the exit
// status: 0 no infringement, 1 infringements found, 2 a file could not be
// analysed (or the arguments are wrong).
int runAnalyze(const std::vector<std::string>& args);

}  // namespace kvhost
