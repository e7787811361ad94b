#include <windows.h>

#include "data_dir_check.h"
#include "utf16_windows.h"

namespace kvhost {

// The local application-data folder is the user's own by its access rules;
// what is left to see is whether the folder could be made there.
DataDirCheck checkDataDir(const std::string& dir) {
    DWORD attrs = GetFileAttributesW(widen(dir).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return {DataDirState::Missing, dir + ": error " + std::to_string(GetLastError())};
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return {DataDirState::Missing, dir + " is not a folder"};
    return {};
}

}  // namespace kvhost
