// The program's own window (a WebKitGTK web view with a native menu bar),
// built as a module of its own beside the executable, so the program still
// runs, in a browser's app mode, where GTK or WebKitGTK is missing.
// The module is loaded at run time; this is the interface between the two.
#pragma once

#include <cstddef>

extern "C" {

// Raised whenever the structures or calls below change.
#define KV_NATIVE_WINDOW_ABI 1

struct KvNativeWindow {
    const char* address;  // the page address with its token; never logged
    const char* profile;  // folder of the web view's storage and cache; "": kept in memory only
    const char* icon;     // the application icon as SVG text, may be null
    size_t iconSize;
    void (*log)(const char* line);
    // A test setting: a descriptor on which a test drives the window; -1 when off.
    int testFd;
};

// Shows the window and runs it until it is closed: 0 then. Any other answer
// means no window was shown; why holds the reason.
typedef int (*KvRunNativeWindow)(const KvNativeWindow* w, char* why, size_t whySize);

// Shows text in a modal error dialog; 0 when it was shown and closed.
typedef int (*KvShowErrorDialog)(const char* text);

int kvNativeWindowAbi(void);
int kvRunNativeWindow(const KvNativeWindow* w, char* why, size_t whySize);
int kvShowErrorDialog(const char* text);
}
