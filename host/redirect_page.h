// The small page a browser window is pointed at: it forwards to the
// program's address, so the address with its token never appears on the
// browser's command line (which every local user can read).
#pragma once

#include <string>

namespace kvhost {

// Writes the page into the data folder (owner-only) and returns its path.
bool writeRedirectPage(const std::string& address, std::string& path, std::string& err);

// Deletes the page, once the browser has read it or the run ends. A run
// that was killed leaves its page behind: the next start calls this too.
void removeRedirectPage();

}  // namespace kvhost
