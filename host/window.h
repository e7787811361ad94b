// The window that shows the page.
#pragma once

#include <string>

namespace kvhost {

struct WindowResult {
    // True when the program's own window was shown and has been closed.
    bool shownAndClosed = false;
    std::string error;  // empty on success
};

// Shows address in a window using the profile folder. Where the program
// cannot own the window it starts a browser in app mode and returns at once.
WindowResult openWindow(const std::string& address, const std::string& profile);

// Removes what openWindow left behind for the browser to read, once the
// page has loaded.
void windowPageLoaded();

// False on a machine without a graphical display.
bool haveDisplay();

// Ignore signals that would end the process on a closed pipe, and similar
// start-up settings of the platform.
void platformInit();

}  // namespace kvhost
