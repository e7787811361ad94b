// Whether the data folder can be trusted with the log, the preferences and
// the page that carries the token: it must belong to the user who runs the
// program and be writable by nobody else.
#pragma once

#include <string>

namespace kvhost {

// "" when the folder is fit for use, else why not (for the log).
std::string dataDirProblem(const std::string& dir);

}  // namespace kvhost
