// What the parts of the GTK window share: the widgets, the page's origin
// and the way out to the program's log. Everything here lives on the GTK
// main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "menu_bar_linux.h"

namespace kvhost {

struct WindowState {
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    WebKitWebView* view = nullptr;
    std::string address;  // with the token: given to the view only
    std::string origin;   // host:port of the page
    void (*log)(const char*) = nullptr;
    NativeMenu* menu = nullptr;
    bool loaded = false;
    // The page rule of the printout about to be printed, as the page sent it.
    std::string pageSize, pageMargin;
    // A test setting: print into this PDF file instead of showing the dialog.
    std::string printFile;
    int printsDone = 0;
    std::string lastPrintError;
    // A test setting: save exports into this folder instead of asking where.
    std::string saveDir;
    int downloadsDone = 0;
    std::string lastDownloadError;
};

void logLine(WindowState& s, const std::string& line);

// Runs script in the page, ignoring its result.
void runInPage(WindowState& s, const std::string& script);

// host:port of an http or https address (the default port filled in);
// empty for anything else.
std::string webOrigin(const std::string& uri);

}  // namespace kvhost
