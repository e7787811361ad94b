// The menu bar the page describes (a JSON list of entries), read into a
// tree whose commands are numbered for a native menu, and the small text
// rules of its labels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvhost {

struct MenuEntry {
    std::string id;     // the command text sent back to the page; may be empty
    std::string label;  // "&" marks the access key, a tab starts the shortcut text
    bool sep = false;
    bool disabled = false;
    bool checked = false;
    int command = 0;  // the number of a command entry (no sub-entries), 0 for the others
    std::vector<MenuEntry> items;
};

// The first command of a description; the others follow depth first.
constexpr int kFirstMenuCommand = 1000;

// Reads a description. False with err when the text is not a JSON list of
// entries; out is untouched then. Fields of another kind count as absent.
bool parseMenu(std::string_view text, std::vector<MenuEntry>& out, std::string& err);

// The entry with that command number, or nullptr.
const MenuEntry* findCommand(const std::vector<MenuEntry>& menu, int command);

// A label cut at its tab: the text and the shortcut shown at the right.
struct MenuLabel {
    std::string text;
    std::string shortcut;
};
MenuLabel splitLabel(std::string_view label);

// The text with its access key marked by an underscore, as GTK writes it:
// "&x" marks x, "&&" is a plain "&", an underscore of the text is doubled.
std::string underscoreMnemonic(std::string_view text);

// A shortcut text such as "Ctrl+O", "Ctrl++", "Ctrl+-" or "Alt+F4".
struct Shortcut {
    bool ctrl = false, alt = false, shift = false;
    std::string key;  // "O", "+", "-", "F4"; empty when the text names no key
};
Shortcut parseShortcut(std::string_view text);

}  // namespace kvhost
