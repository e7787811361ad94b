// The window that shows the page.
#pragma once

#include <functional>
#include <string>

namespace kvhost {

struct WindowResult {
    // True when the program's own window was shown and has been closed.
    bool shownAndClosed = false;
    // True when there is no browser to show the page in at all.
    bool noBrowser = false;
    std::string error;  // empty on success
};

// Called once, from a background task, when the browser that openWindow
// started has ended; how is its exit status in words.
using BrowserEnded = std::function<void(const std::string& how)>;

// Shows address in a window using the profile folder (none: "", and a
// window of the program keeps its storage in memory). Where the program
// cannot own the window it starts a browser in app mode and returns at once.
WindowResult openWindow(const std::string& address, const std::string& profile, BrowserEnded ended);

// Removes what openWindow left behind for the browser to read, once the
// page has loaded.
void windowPageLoaded();

// Shows text in an error dialog of the program's window where the platform
// has one apart from showError's own; false when none could be shown.
bool showErrorDialog(const std::string& text);

// False on a machine without a graphical display.
bool haveDisplay();

// Ignore signals that would end the process on a closed pipe, and similar
// start-up settings of the platform.
void platformInit();

}  // namespace kvhost
