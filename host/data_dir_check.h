// Whether the data folder can be trusted with the log, the preferences and
// the page that carries the token: it must belong to the user who runs the
// program and be writable by nobody else. A folder that could not be made
// at all is no danger: the program then goes without one.
#pragma once

#include <string>

namespace kvhost {

enum class DataDirState { Fit, Missing, Unsafe };

struct DataDirCheck {
    DataDirState state = DataDirState::Fit;
    std::string why;  // for the log, unless Fit
};

DataDirCheck checkDataDir(const std::string& dir);

}  // namespace kvhost
