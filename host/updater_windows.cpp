// The Windows installer ("Kestrelview-Setup-1.4.0.exe") runs silently with "/S".
#include "updater.h"

namespace kvhost {

const char* installerSuffix() { return ".exe"; }

std::vector<std::string> installerArgs() { return {"/S"}; }

const char* userAgentSystem() { return "Windows"; }

std::string makeRunnable(const std::string&) { return ""; }

}  // namespace kvhost
