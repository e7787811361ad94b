// Whether a failure at start-up is shown in a dialog as well as written to
// standard error: only when the user asked for a window, never for a run
// with -no-window, which has no one to close the dialog.
#pragma once

namespace kvhost {

void setErrorDialogs(bool on);
bool errorDialogs();

}  // namespace kvhost
