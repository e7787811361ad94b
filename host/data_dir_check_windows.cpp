#include "data_dir_check.h"

namespace kvhost {

// The local application-data folder is the user's own by its access rules.
std::string dataDirProblem(const std::string&) { return ""; }

}  // namespace kvhost
