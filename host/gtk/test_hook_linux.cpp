/*
 * Serves a line protocol on a descriptor: a line is parsed as a JSON object, its "cmd" picks a
 * branch of handle(), and the answer goes back on the same descriptor. onInput() runs from the GTK
 * main loop, so commands act on the live widgets and on the WindowState the window itself uses.
 * "eval" is answered later, from evaluated(), so its answer can come after those of commands sent
 * behind it.
 */
#include "test_hook_linux.h"

#include <unistd.h>

#include "common/json.h"

namespace kvhost {

namespace {

struct Hook {
    WindowState* s;
    int fd;
};

void reply(int fd, const kv::Record& r) {
    std::string line;
    kv::appendJSON(line, r);
    line += '\n';
    size_t at = 0;
    // write() may take fewer bytes than it was offered. If 4 bytes of a 10 byte line go out, the
    // next call starts at byte 4 with 6 left.
    while (at < line.size()) {
        ssize_t n = ::write(fd, line.data() + at, line.size() - at);
        if (n <= 0) return;
        at += size_t(n);
    }
}

kv::Record failed(const std::string& why) { return {{"ok", false}, {"error", why}}; }

// The text comes back without the underscore that marks the access key, so a path names entries as
// the user reads them.
std::string labelText(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    return GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

// The menu shell as GTK shows it.
kv::List dumpShell(GtkWidget* shell) {
    kv::List out;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* k = kids; k; k = k->next) {
        GtkWidget* item = GTK_WIDGET(k->data);
        kv::Record r;
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            r.set("sep", true);
            out.push_back(std::move(r));
            continue;
        }
        // This call keeps the underscore, so the dump carries both forms: "_File" as mnemonic and
        // "File" as label.
        const char* mnemonic = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        r.set("label", labelText(item));
        r.set("mnemonic", std::string(mnemonic ? mnemonic : ""));
        // This is the item's own flag. "activate" tests gtk_widget_is_sensitive() instead, which
        // takes the parent widgets into account too.
        r.set("sensitive", bool(gtk_widget_get_sensitive(item)));
        if (GTK_IS_CHECK_MENU_ITEM(item)) r.set("checked", bool(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))));
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        if (GTK_IS_ACCEL_LABEL(child)) {
            guint key = 0;
            GdkModifierType mods = GdkModifierType(0);
            gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
            if (key) {
                gchar* shown = gtk_accelerator_get_label(key, mods);
                r.set("accel", std::string(shown));
                g_free(shown);
            }
        }
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) r.set("items", dumpShell(sub));
        out.push_back(std::move(r));
    }
    // Only the list cells belong to the caller; the widgets stay with their shell.
    g_list_free(kids);
    return out;
}

// The item reached by its labels from the bar down, or nullptr.
GtkWidget* findItem(GtkWidget* shell, const kv::List& path, size_t at) {
    // A null shell comes from a path that goes on below an entry without a submenu, or from a menu
    // that has no bar yet. Both count as not found.
    if (!shell || at >= path.size() || !path[at].isString()) return nullptr;
    GtkWidget* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* k = kids; k && !found; k = k->next) {
        GtkWidget* item = GTK_WIDGET(k->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(item) || labelText(item) != path[at].asString()) continue;
        // For the path "File", "Open" the first label matches at 0, and as 0 + 1 is not 2 the
        // search enters its submenu; there 1 + 1 is 2, so the item itself is the result. If a
        // branch yields nothing, found stays null and later siblings with the same label are
        // tried.
        found = at + 1 == path.size() ? item : findItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)), path, at + 1);
    }
    g_list_free(kids);
    return found;
}

// Carries the descriptor across the asynchronous call. handle() allocates it and evaluated() frees
// it.
struct Pending {
    int fd;
};

void evaluated(GObject* view, GAsyncResult* res, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    GError* err = nullptr;
    JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err);
    if (!v) {
        reply(p->fd, failed(err ? err->message : "no result"));
        if (err) g_error_free(err);
    } else {
        // undefined has no JSON form, so json stays null, the answer carries a default value, and
        // g_free() accepts the null.
        gchar* json = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
        kv::Value parsed;
        if (json) kv::parseJSON(json, parsed);
        reply(p->fd, {{"ok", true}, {"value", parsed}});
        g_free(json);
        g_object_unref(v);
    }
    delete p;
}

void handle(Hook& h, const std::string& line) {
    WindowState& s = *h.s;
    kv::Value v;
    if (!kv::parseJSON(line, v) || !v.isRecord()) return reply(h.fd, failed("not a JSON object"));
    const kv::Record& r = v.asRecord();
    const kv::Value& cmd = r.at("cmd");
    std::string c = cmd.isString() ? cmd.asString() : "";
    if (c == "state") {
        const char* uri = webkit_web_view_get_uri(s.view);
        GUri* u = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
        std::string origin = uri ? webOrigin(uri) : "", path = u ? g_uri_get_path(u) : "";
        // Only the presence of a query is reported; its text stays out of the answer.
        bool query = u && g_uri_get_query(u);
        if (u) g_uri_unref(u);
        const char* title = webkit_web_view_get_title(s.view);
        return reply(h.fd, {{"ok", true},
                            {"loaded", s.loaded},
                            {"window_title", std::string(gtk_window_get_title(GTK_WINDOW(s.window)))},
                            {"page_title", std::string(title ? title : "")},
                            {"origin", origin},
                            {"path", path},
                            {"has_query", query},
                            {"page_origin", s.origin},
                            {"menu_builds", s.menu ? s.menu->builds() : 0},
                            {"prints", s.printsDone},
                            {"downloads", s.downloadsDone},
                            {"download_error", s.lastDownloadError},
                            {"print_error", s.lastPrintError}});
    }
    if (c == "menu") {
        kv::List bar = s.menu && s.menu->bar() ? dumpShell(s.menu->bar()) : kv::List{};
        return reply(h.fd, {{"ok", true}, {"menu", std::move(bar)}});
    }
    if (c == "activate") {
        const kv::Value& path = r.at("path");
        GtkWidget* item = path.isList() && s.menu ? findItem(s.menu->bar(), path.asList(), 0) : nullptr;
        if (!item) return reply(h.fd, failed("no such menu entry"));
        // As a click: GTK lets no one choose an item that is greyed out.
        if (!gtk_widget_is_sensitive(item)) return reply(h.fd, failed("the entry is greyed out"));
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        return reply(h.fd, {{"ok", true}});
    }
    if (c == "open-menu") {
        // As Alt and the access key: the entry's list opens. No path closes the lists.
        const kv::Value& path = r.at("path");
        GtkWidget* bar = s.menu ? s.menu->bar() : nullptr;
        if (!bar) return reply(h.fd, failed("no menu bar"));
        if (!path.isList() || path.asList().empty()) {
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
            return reply(h.fd, {{"ok", true}});
        }
        GtkWidget* item = findItem(bar, path.asList(), 0);
        if (!item) return reply(h.fd, failed("no such menu entry"));
        // FALSE says that no other item shares the access key, so GTK activates the entry instead
        // of only selecting it.
        gtk_widget_mnemonic_activate(item, FALSE);
        return reply(h.fd, {{"ok", true}});
    }
    if (c == "eval") {
        const kv::Value& js = r.at("js");
        if (!js.isString()) return reply(h.fd, failed("no script"));
        webkit_web_view_evaluate_javascript(s.view, js.asString().c_str(), -1, nullptr, nullptr, nullptr, evaluated,
                                            new Pending{h.fd});
        // No reply here: evaluated() sends it, and a second one would break the pairing of
        // commands and answers.
        return;
    }
    if (c == "print-to") {
        const kv::Value& file = r.at("file");
        // While a name is set, printNow() writes a PDF there without a dialog. An empty name
        // brings the dialog back.
        s.printFile = file.isString() ? file.asString() : "";
        return reply(h.fd, {{"ok", true}});
    }
    if (c == "save-to") {
        const kv::Value& dir = r.at("dir");
        // Works the same way for downloads: with a folder set, onDecideDestination() asks nothing.
        s.saveDir = dir.isString() ? dir.asString() : "";
        return reply(h.fd, {{"ok", true}});
    }
    if (c == "close") {
        // The answer goes first, because closing the window leads to the end of the main loop.
        reply(h.fd, {{"ok", true}});
        gtk_window_close(GTK_WINDOW(s.window));
        return;
    }
    reply(h.fd, failed("unknown command"));
}

gboolean onInput(GIOChannel* ch, GIOCondition cond, gpointer data) {
    auto* h = static_cast<Hook*>(data);
    // Input is tested before hang-up, so commands that arrived just before the other end closed
    // are still served. One line is read per call; further lines held in the channel's buffer make
    // the watch fire again.
    if (cond & G_IO_IN) {
        gchar* line = nullptr;
        gsize len = 0;
        GIOStatus st = g_io_channel_read_line(ch, &line, &len, nullptr, nullptr);
        if (st == G_IO_STATUS_NORMAL && line) {
            std::string text(line, len);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            handle(*h, text);
        }
        g_free(line);
        if (st == G_IO_STATUS_EOF || st == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
        return G_SOURCE_CONTINUE;
    }
    return G_SOURCE_REMOVE;  // the test has gone
}

}  // namespace

void startTestHook(WindowState& s, int fd) {
    GIOChannel* ch = g_io_channel_unix_new(fd);
    // Without an encoding the channel passes bytes through unchanged. Under the default, UTF-8, an
    // invalid byte would be a read error, and onInput() would then drop the watch.
    g_io_channel_set_encoding(ch, nullptr, nullptr);
    g_io_add_watch(ch, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, new Hook{&s, fd});
    // The watch holds its own reference to the channel.
    g_io_channel_unref(ch);
    logLine(s, "window: driven by a test");
}

}  // namespace kvhost
