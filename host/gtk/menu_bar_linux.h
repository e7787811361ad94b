// The native menu bar the page describes through kvSetMenu, as a
// GtkMenuBar at the top of the window; a chosen command goes back to the
// page's kvMenuCmd.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "host/menu_model.h"

namespace kvhost {

class NativeMenu {
public:
    using Send = std::function<void(const std::string& command)>;
    using Log = std::function<void(const std::string& line)>;

    // The bar goes first into box.
    NativeMenu(GtkWidget* box, Send send, Log log);
    ~NativeMenu();
    NativeMenu(const NativeMenu&) = delete;
    NativeMenu& operator=(const NativeMenu&) = delete;

    // Builds and shows the bar of a description; the same text as last
    // time changes nothing, a malformed one is logged and the bar stays.
    void set(const std::string& description);

    GtkWidget* bar() const { return bar_; }
    int builds() const { return builds_; }

    // Called by a menu item when it is chosen.
    void chosen(GtkWidget* item, int command);

private:
    GtkWidget* build(const std::vector<MenuEntry>& entries, bool top);

    GtkWidget* box_;
    Send send_;
    Log log_;
    GtkWidget* bar_ = nullptr;
    std::string last_;
    std::vector<MenuEntry> entries_;
    int builds_ = 0;
};

}  // namespace kvhost
