// The Linux installer is a self-contained program ("Kestrelview-Setup-1.4.0.run")
// that installs for the current user; "--silent" runs it without questions.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "updater.h"

namespace kvhost {

const char* installerSuffix() { return ".run"; }

std::vector<std::string> installerArgs() { return {"--silent"}; }

const char* userAgentSystem() { return "Linux"; }

std::string makeRunnable(const std::string& path) {
    if (::chmod(path.c_str(), 0700) != 0) return "chmod " + path + ": " + std::strerror(errno);
    return "";
}

}  // namespace kvhost
