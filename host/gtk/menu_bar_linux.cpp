/*
 * Turns the page's menu description into GTK widgets, and an activated item back into the command
 * id the page gave it. set() parses the text and swaps the bar, build() walks the entries and
 * stores each command number on its widget, and onActivate() hands that number to chosen(), which
 * looks it up in entries_. Widgets and entries_ therefore have to come from the same description.
 */
#include "menu_bar_linux.h"

namespace kvhost {

namespace {

constexpr const char* kCommandKey = "kv-command";

void onActivate(GtkMenuItem* item, gpointer data) {
    auto* menu = static_cast<NativeMenu*>(data);
    menu->chosen(GTK_WIDGET(item), GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey)));
}

// Takes either a single character, so that "S" gives the keyval of s, or a GDK key name such as
// "F5". 0 means there is no key to show.
guint keyvalOf(const std::string& key) {
    if (key.empty()) return 0;
    gunichar c = g_utf8_get_char_validated(key.c_str(), -1);
    // -1 marks invalid UTF-8 and -2 a sequence cut short. "F5" is valid but two characters long,
    // so it goes on to the lookup by name.
    if (c != gunichar(-1) && c != gunichar(-2) && g_utf8_strlen(key.c_str(), -1) == 1)
        return gdk_keyval_to_lower(gdk_unicode_to_keyval(c));
    guint k = gdk_keyval_from_name(key.c_str());
    return k == GDK_KEY_VoidSymbol ? 0 : k;
}

// The shortcut written at the right of the item. The page handles the keys
// themselves, as it does in any browser, so nothing is bound here.
void showShortcut(GtkWidget* item, const std::string& text) {
    if (text.empty()) return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (!GTK_IS_ACCEL_LABEL(child)) return;
    Shortcut sc = parseShortcut(text);
    guint key = keyvalOf(sc.key);
    if (!key) return;
    int mods = (sc.ctrl ? GDK_CONTROL_MASK : 0) | (sc.alt ? GDK_MOD1_MASK : 0) | (sc.shift ? GDK_SHIFT_MASK : 0);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, GdkModifierType(mods));
}

}  // namespace

NativeMenu::NativeMenu(GtkWidget* box, Send send, Log log) : box_(box), send_(std::move(send)), log_(std::move(log)) {}

NativeMenu::~NativeMenu() = default;

void NativeMenu::set(const std::string& description) {
    if (bar_ && description == last_) return;
    std::vector<MenuEntry> entries;
    std::string err;
    if (!parseMenu(description, entries, err)) {
        // last_ keeps its old value, so the same malformed text is parsed and logged again if it
        // comes again.
        log_("menu: " + err);
        return;
    }
    last_ = description;
    entries_ = std::move(entries);
    GtkWidget* old = bar_;
    bar_ = build(entries_, true);
    gtk_box_pack_start(GTK_BOX(box_), bar_, FALSE, FALSE, 0);
    // Packing puts the new bar behind the children already in the box, the old bar included, hence
    // the move to position 0.
    gtk_box_reorder_child(GTK_BOX(box_), bar_, 0);
    gtk_widget_show_all(bar_);
    if (old) gtk_widget_destroy(old);  // its submenus go with it
    ++builds_;
}

GtkWidget* NativeMenu::build(const std::vector<MenuEntry>& entries, bool top) {
    GtkWidget* shell = top ? gtk_menu_bar_new() : gtk_menu_new();
    for (const MenuEntry& e : entries) {
        GtkWidget* item;
        if (e.sep) {
            item = gtk_separator_menu_item_new();
        } else {
            MenuLabel label = splitLabel(e.label);
            std::string text = underscoreMnemonic(label.text);
            if (e.checked) {
                item = gtk_check_menu_item_new_with_mnemonic(text.c_str());
                // Setting the tick emits "activate", so it has to happen before the handler is
                // connected below; a handler already in place would take it for a choice.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
            } else {
                item = gtk_menu_item_new_with_mnemonic(text.c_str());
            }
            if (!e.items.empty()) {
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build(e.items, false));
            } else {
                showShortcut(item, label.shortcut);
                g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(e.command));
                g_signal_connect(item, "activate", G_CALLBACK(onActivate), this);
            }
            if (e.disabled) gtk_widget_set_sensitive(item, FALSE);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    }
    return shell;
}

void NativeMenu::chosen(GtkWidget* item, int command) {
    const MenuEntry* e = findCommand(entries_, command);
    if (!e) return;
    // GTK flips a check item when it is chosen; the tick stays as the page
    // described it until the page describes the menu anew.
    if (GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != e->checked)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), e->checked);
    std::string id = e->id;  // the page may describe a new menu meanwhile
    send_(id);
}

}  // namespace kvhost
