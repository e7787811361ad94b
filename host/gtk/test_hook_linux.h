// A test setting only: commands read line by line from a descriptor the
// test gives the program (one JSON object a line, one JSON answer a line),
// so a test can see and use the window as a user would: the menu as GTK
// holds it, choosing an entry, the page's state, closing the window.
#pragma once

#include "window_state_linux.h"

namespace kvhost {

void startTestHook(WindowState& s, int fd);

}  // namespace kvhost
