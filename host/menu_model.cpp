/*
 * Turns a JSON list of menu entries into a tree with command numbers, finds entries by number, and
 * cuts and rewrites label text. parseMenu checks the top level and hands it to readList, which
 * recurses into sub-entries and passes one counter along by reference, so a number is not used
 * twice in the tree. The label functions keep no state and can be called in any order.
 */
#include "menu_model.h"

#include "common/json.h"

namespace kvhost {

namespace {

std::string text(const kv::Record& r, std::string_view key) {
    const kv::Value* v = r.find(key);
    return v && v->isString() ? v->asString() : std::string();
}

bool flag(const kv::Record& r, std::string_view key) {
    const kv::Value* v = r.find(key);
    return v && v->isBool() && v->asBool();
}

bool readList(const kv::List& list, int& next, std::vector<MenuEntry>& out, std::string& err) {
    for (const kv::Value& v : list) {
        const kv::Record* r = v.record();
        if (!r) {
            err = "menu entry is not an object";
            return false;
        }
        MenuEntry e;
        e.id = text(*r, "id");
        e.label = text(*r, "label");
        e.sep = flag(*r, "sep");
        e.disabled = flag(*r, "disabled");
        e.checked = flag(*r, "checked");
        const kv::Value* items = r->find("items");
        const kv::List* sub = items ? items->list() : nullptr;
        // Only a non-empty list of sub-entries makes a submenu, which keeps command 0; an empty
        // list leaves an ordinary command. For A, B (holding C and D) and E the numbers are A
        // 1000, C 1001, D 1002, E 1003.
        if (!e.sep && sub && !sub->empty()) {
            if (!readList(*sub, next, e.items, err)) return false;
        } else if (!e.sep) {
            e.command = next++;
        }
        out.push_back(std::move(e));
    }
    return true;
}

bool isCtrl(std::string_view m) { return m == "Ctrl" || m == "Control" || m == "Cmd"; }

}  // namespace

bool parseMenu(std::string_view json, std::vector<MenuEntry>& out, std::string& err) {
    kv::Value v;
    kv::JsonError je;
    if (!kv::parseJSON(json, v, &je)) {
        err = "at " + std::to_string(je.offset) + ": " + je.message;
        return false;
    }
    const kv::List* list = v.list();
    if (!list) {
        err = "menu description is not a list";
        return false;
    }
    // Built aside, since readList may fail after it has added entries.
    std::vector<MenuEntry> menu;
    int next = kFirstMenuCommand;
    if (!readList(*list, next, menu, err)) return false;
    out = std::move(menu);
    return true;
}

const MenuEntry* findCommand(const std::vector<MenuEntry>& menu, int command) {
    for (const MenuEntry& e : menu) {
        // Separators and submenus carry 0, so a search for 0 must match nothing.
        if (e.command == command && command != 0) return &e;
        if (const MenuEntry* in = findCommand(e.items, command)) return in;
    }
    return nullptr;
}

MenuLabel splitLabel(std::string_view label) {
    size_t tab = label.find('\t');
    if (tab == std::string_view::npos) return {std::string(label), ""};
    return {std::string(label.substr(0, tab)), std::string(label.substr(tab + 1))};
}

std::string underscoreMnemonic(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            out += "__";
        } else if (s[i] == '&' && i + 1 < s.size() && s[i + 1] == '&') {
            // Both characters are consumed, so the second "&" is not taken as a mark for what
            // follows it.
            out += '&';
            ++i;
        } else if (s[i] == '&' && i + 1 < s.size()) {
            out += '_';
        } else {
            out += s[i];
        }
    }
    return out;
}

Shortcut parseShortcut(std::string_view s) {
    Shortcut sc;
    // Modifiers end with "+"; what follows the last of them is the key, so
    // "Ctrl++" is Ctrl with the plus key.
    size_t at = 0;
    for (;;) {
        size_t plus = s.find('+', at);
        // A plus right at the start of a piece is the key itself: "Ctrl++" sets ctrl, moves at to
        // 5, finds the plus at 5 and stops with "+" left.
        if (plus == std::string_view::npos || plus == at) break;
        std::string_view m = s.substr(at, plus - at);
        if (isCtrl(m)) sc.ctrl = true;
        else if (m == "Alt") sc.alt = true;
        else if (m == "Shift") sc.shift = true;
        else break;
        at = plus + 1;
    }
    // An unknown modifier stays in the key, so "Foo+O" gives "Foo+O"; "Ctrl+" leaves it empty.
    sc.key = std::string(s.substr(at));
    return sc;
}

}  // namespace kvhost
