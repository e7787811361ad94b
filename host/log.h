// The program log: one file, appended, each line prefixed with the local
// date and time ("2006/01/02 15:04:05 "). Until a file is opened, lines go to
// standard error.
#pragma once

#include <string>

namespace kvhost {

// Opens path for appending; on failure logging stays on standard error.
bool openLog(const std::string& path);
void logLine(const std::string& line);

}  // namespace kvhost
