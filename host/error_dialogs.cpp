/*
 * A process-wide switch, off until set, atomic for use across threads.
 */
#include "error_dialogs.h"

#include <atomic>

namespace kvhost {

namespace {
std::atomic<bool> g_on{false};
}

void setErrorDialogs(bool on) { g_on = on; }
bool errorDialogs() { return g_on; }

}  // namespace kvhost
