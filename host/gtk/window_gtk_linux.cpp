// The program's own window on Linux: a GTK window with the page in a
// WebKitGTK web view and the native menu bar the page describes. Built as
// a module of its own (see host/native_window.h).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "common/json.h"
#include "host/native_window.h"
#include "host/page_setup.h"
#include "menu_bar_linux.h"
#include "test_hook_linux.h"
#include "window_state_linux.h"

namespace kvhost {

// The callback comes from the caller of kvRunNativeWindow() and may be null; the line is then
// dropped.
void logLine(WindowState& s, const std::string& line) {
    if (s.log) s.log(line.c_str());
}

// There is no completion callback, so neither the script's result nor its errors come back here.
void runInPage(WindowState& s, const std::string& script) {
    webkit_web_view_evaluate_javascript(s.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Gives host:port for http and https addresses, and an empty string for other schemes or text that
// does not parse. Lower-casing the host and filling in the port let two origins be compared as
// plain text: host LOCALHOST over http without a port gives localhost:80, over https
// localhost:443.
std::string webOrigin(const std::string& uri) {
    GUri* u = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!u) return "";
    std::string out;
    std::string scheme = g_uri_get_scheme(u);  // GLib gives it in lower case
    const char* host = g_uri_get_host(u);
    if ((scheme == "http" || scheme == "https") && host && *host) {
        int port = g_uri_get_port(u);
        if (port < 0) port = scheme == "http" ? 80 : 443;
        gchar* lower = g_ascii_strdown(host, -1);
        out = std::string(lower) + ":" + std::to_string(port);
        g_free(lower);
    }
    g_uri_unref(u);
    return out;
}

namespace {

// Runs at the start of every document, before the page's own scripts: the
// functions the page calls on its window, links to other sites sent to the
// user's browser, and printing, with the page rule of the printout.
constexpr const char* kDocumentStart = R"JS((function () {
  'use strict';
  const post = (name, value) => {
    try { window.webkit.messageHandlers[name].postMessage(value); } catch (e) { /* not in our window */ }
  };
  window.kvSetMenu = (description) => { post('kvSetMenu', String(description)); return Promise.resolve(true); };
  window.kvClose = () => { post('kvClose', ''); return Promise.resolve(); };
  window.kvOpenExternal = (url) => { post('kvOpenExternal', String(url)); return Promise.resolve(); };
  document.addEventListener('click', (e) => {
    const a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (!a) return;
    let url;
    try { url = new URL(a.getAttribute('href'), document.baseURI); } catch (err) { return; }
    if (!/^https?:$/i.test(url.protocol) || url.host === location.host) return;
    e.preventDefault();
    window.kvOpenExternal(url.href);
  }, true);
  const pageRule = () => {
    const found = { size: '', margin: '' };
    const scan = (rules) => {
      for (const r of rules) {
        if (r.type === 6) {
          const size = r.style.getPropertyValue('size') || (/size\s*:\s*([^;}]+)/.exec(r.cssText) || [])[1] || '';
          const margin = r.style.getPropertyValue('margin') || (/margin\s*:\s*([^;}]+)/.exec(r.cssText) || [])[1] || '';
          if (size) found.size = size.trim();
          if (margin) found.margin = margin.trim();
        } else if (r.cssRules) {
          scan(r.cssRules);
        }
      }
    };
    for (const sheet of document.styleSheets) {
      let rules;
      try { rules = sheet.cssRules; } catch (e) { continue; }
      scan(rules);
    }
    return found;
  };
  // The page prints through the window: WebKit's own print waits for every
  // load of the page to end, and the page's liveness stream never does.
  window.print = function () {
    window.dispatchEvent(new Event('beforeprint'));
    post('kvPrint', JSON.stringify(pageRule()));
  };
})();)JS";

// A message that is not a string counts as empty text. The JSCValue belongs to the result and is
// not released here, while the converted string is a copy that has to be freed.
std::string messageText(WebKitJavascriptResult* r) {
    JSCValue* v = webkit_javascript_result_get_js_value(r);
    if (!v || !jsc_value_is_string(v)) return "";
    gchar* s = jsc_value_to_string(v);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Messages count only from the program's own page.
bool fromOurPage(WindowState& s) {
    const char* uri = webkit_web_view_get_uri(s.view);
    return uri && webOrigin(uri) == s.origin;
}

// Hands an address to the desktop's default handler. Schemes other than http and https are ignored
// without a log line, and what gets opened is the address written out again from its parsed form.
void openExternal(WindowState& s, const std::string& url) {
    GUri* u = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!u) return;
    std::string scheme = g_uri_get_scheme(u);
    if (scheme == "http" || scheme == "https") {
        gchar* normal = g_uri_to_string(u);
        GError* err = nullptr;
        if (!gtk_show_uri_on_window(GTK_WINDOW(s.window), normal, GDK_CURRENT_TIME, &err)) {
            logLine(s, std::string("open external: ") + (err ? err->message : "failed"));
            if (err) g_error_free(err);
        }
        g_free(normal);
    }
    g_uri_unref(u);
}

void onSetMenu(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    // s.menu is null until kvRunNativeWindow() has made the menu, and again once the main loop has
    // ended.
    if (fromOurPage(s) && s.menu) s.menu->set(messageText(r));
}

gboolean closeLater(gpointer data) {
    gtk_window_close(GTK_WINDOW(static_cast<WindowState*>(data)->window));
    return G_SOURCE_REMOVE;
}

void onClose(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    // Closing from an idle call lets this handler return to WebKit before the window and its view
    // are taken down.
    if (fromOurPage(s)) g_idle_add(closeLater, &s);
}

void onOpenExternal(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    if (fromOurPage(s)) openExternal(s, messageText(r));
}

void onPrintRequest(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer data);

// Nothing but the page itself is shown in the window: links and
// navigations to other sites go to the user's browser (only when the user
// asked for them), local files and new windows are refused.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    // A response decision is not a navigation decision, so the cast below would not fit it. FALSE
    // leaves it to WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* a =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
    std::string uri = target ? target : "";
    std::string origin = webOrigin(uri);
    // Targets such as about:blank or data: have an empty origin and so do not count as outside;
    // they go to WebKit's default. A file: address has an empty origin too, which is why it gets a
    // test of its own.
    bool outside = !origin.empty() && origin != s.origin;
    bool local = g_str_has_prefix(uri.c_str(), "file:");
    // A new-window request is refused even for the page's own origin, and then nothing opens
    // elsewhere either, since outside is false.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || outside || local) {
        if (outside && webkit_navigation_action_is_user_gesture(a)) openExternal(s, uri);
        webkit_policy_decision_ignore(d);
        // TRUE tells WebKit that the decision has been made here, so it has to go together with
        // the ignore call.
        return TRUE;
    }
    return FALSE;
}

// Null means that GTK has no name here for the paper, and pageSetupFor() then works from its
// measurements.
const char* gtkPaperName(const std::string& name) {
    if (name == "A3") return GTK_PAPER_NAME_A3;
    if (name == "A4") return GTK_PAPER_NAME_A4;
    if (name == "A5") return GTK_PAPER_NAME_A5;
    if (name == "letter") return GTK_PAPER_NAME_LETTER;
    if (name == "legal") return GTK_PAPER_NAME_LEGAL;
    return nullptr;
}

// A named paper is turned through the orientation, while a custom one is described by its width
// and height alone: 200 by 100 mm is simply a paper wider than it is tall. The caller owns the
// returned setup and has to release it.
GtkPageSetup* pageSetupFor(const PaperSetup& p) {
    GtkPageSetup* setup = gtk_page_setup_new();
    const char* named = gtkPaperName(p.name);
    GtkPaperSize* paper;
    if (named) {
        paper = gtk_paper_size_new(named);
        gtk_page_setup_set_orientation(setup, p.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    } else {
        gchar* shown = g_strdup_printf("%g × %g mm", p.widthMm, p.heightMm);
        paper = gtk_paper_size_new_custom("kestrelview", shown, p.widthMm, p.heightMm, GTK_UNIT_MM);
        g_free(shown);
    }
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_paper_size_free(paper);
    // marginMm runs clockwise from the top, as the CSS margin shorthand does: top, right, bottom,
    // left. Without margins from the page GTK's defaults for the paper stay.
    if (p.hasMargin) {
        gtk_page_setup_set_top_margin(setup, p.marginMm[0], GTK_UNIT_MM);
        gtk_page_setup_set_right_margin(setup, p.marginMm[1], GTK_UNIT_MM);
        gtk_page_setup_set_bottom_margin(setup, p.marginMm[2], GTK_UNIT_MM);
        gtk_page_setup_set_left_margin(setup, p.marginMm[3], GTK_UNIT_MM);
    }
    return setup;
}

// One print of the page; over once it has printed, failed or been cancelled.
struct PrintJob {
    WindowState* s;
    WebKitPrintOperation* op;
    // Set by the first endPrint() call, so that later ones do nothing.
    bool over = false;
};

// The first call for a job wins. WebKit follows "failed" with "finished", and without the check
// that second signal would count a failed print as done and queue the job to be freed twice.
void endPrint(PrintJob* job, bool printed) {
    if (job->over) return;
    job->over = true;
    if (printed) ++job->s->printsDone;
    // Answers the beforeprint event that the injected window.print sends. The page gets it after a
    // failed or cancelled print too, so it can undo what it changed for printing.
    runInPage(*job->s, "window.dispatchEvent(new Event('afterprint'))");
    // The operation goes after its signal has returned.
    g_idle_add(
        [](gpointer p) -> gboolean {
            auto* j = static_cast<PrintJob*>(p);
            // Drops the reference that came from webkit_print_operation_new() in printNow().
            g_object_unref(j->op);
            delete j;
            return G_SOURCE_REMOVE;
        },
        job);
}

void onPrintFinished(WebKitPrintOperation*, gpointer data) { endPrint(static_cast<PrintJob*>(data), true); }

void onPrintFailed(WebKitPrintOperation*, GError* err, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    // Kept for the "state" command of the test hook, which reports the last error even after later
    // prints have gone well.
    job->s->lastPrintError = err ? err->message : "failed";
    logLine(*job->s, "print: " + job->s->lastPrintError);
    endPrint(job, false);
}

// The print dialog starts with the paper the printout asks for.
void applyPaper(WindowState& s, WebKitPrintOperation* op) {
    PaperSetup paper;
    // If the rule gives no usable paper, the operation keeps its default page setup.
    if (readPageRule(s.pageSize, s.pageMargin, paper)) {
        GtkPageSetup* setup = pageSetupFor(paper);
        webkit_print_operation_set_page_setup(op, setup);
        g_object_unref(setup);
    }
    // A rule serves one print. Left in place, it would also shape a later print that WebKit starts
    // itself.
    s.pageSize.clear();
    s.pageMargin.clear();
}

gboolean printNow(gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    // The job has no owner in this function after it is set up: endPrint() frees it, whether the
    // print finishes, fails or is cancelled. Each way out therefore has to reach endPrint().
    auto* job = new PrintJob{&s, webkit_print_operation_new(s.view)};
    applyPaper(s, job->op);
    g_signal_connect(job->op, "finished", G_CALLBACK(onPrintFinished), job);
    g_signal_connect(job->op, "failed", G_CALLBACK(onPrintFailed), job);
    if (!s.printFile.empty()) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set_printer(settings, "Print to File");
        // g_filename_to_uri() takes absolute paths only and gives null for a relative one.
        gchar* uri = g_filename_to_uri(s.printFile.c_str(), nullptr, nullptr);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        g_free(uri);
        webkit_print_operation_set_print_settings(job->op, settings);
        g_object_unref(settings);
        // This returns before the printing is done; the outcome arrives through the two signals
        // connected above.
        webkit_print_operation_print(job->op);
    } else if (webkit_print_operation_run_dialog(job->op, GTK_WINDOW(s.window)) ==
               WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
        // A cancelled dialog starts no print and so brings no signal, which leaves it to this call
        // to end the job. For the other response the signals do that.
        endPrint(job, false);
    }
    return G_SOURCE_REMOVE;
}

void onPrintRequest(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    if (!fromOurPage(s)) return;
    kv::Value v;
    // Cleared before parsing, so a message that cannot be read prints without a page rule instead
    // of with an earlier one.
    s.pageSize.clear();
    s.pageMargin.clear();
    if (kv::parseJSON(messageText(r), v) && v.isRecord()) {
        const kv::Value& size = v.asRecord().at("size");
        const kv::Value& margin = v.asRecord().at("margin");
        if (size.isString()) s.pageSize = size.asString();
        if (margin.isString()) s.pageMargin = margin.asString();
    }
    // The print dialog runs a main loop of its own, so it is opened from an idle call and not
    // inside WebKit's message handler.
    g_idle_add(printNow, &s);
}

// A print WebKit starts itself (not the page's) gets the same paper.
gboolean onPrint(WebKitWebView*, WebKitPrintOperation* op, gpointer data) {
    applyPaper(*static_cast<WindowState*>(data), op);
    // FALSE lets WebKit carry on with its own print dialog, now with the paper applied.
    return FALSE;
}

// WebKit ends a failed download too with "finished", after "failed".
void onDownloadFinished(WebKitDownload* download, gpointer data) {
    if (!g_object_get_data(G_OBJECT(download), "kv-failed")) ++static_cast<WindowState*>(data)->downloadsDone;
}

void onDownloadFailed(WebKitDownload* download, GError* err, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    g_object_set_data(G_OBJECT(download), "kv-failed", GINT_TO_POINTER(1));
    s.lastDownloadError = err ? err->message : "failed";
    // A download the user cancelled is still recorded in lastDownloadError but not logged. With a
    // null err the test is false, so the line is logged with the text "failed".
    if (!g_error_matches(err, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        logLine(s, "download: " + s.lastDownloadError);
}

// An export the page saves: the user picks where, starting in the
// downloads folder with the name the page gave.
gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    // Only the last part of the suggestion is kept, so "a/b.csv" becomes "b.csv". A missing or
    // empty suggestion gets a fixed name.
    gchar* base = g_path_get_basename(suggested && *suggested ? suggested : "kestrelview");
    std::string name = base;
    g_free(base);
    gchar* uri = nullptr;
    // The folder is set by the test hook's "save-to" command and takes the place of the dialog.
    if (!s.saveDir.empty()) {
        gchar* file = g_build_filename(s.saveDir.c_str(), name.c_str(), nullptr);
        uri = g_filename_to_uri(file, nullptr, nullptr);
        g_free(file);
    } else {
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Запис на файла", GTK_WINDOW(s.window),
                                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Запис", "_Отказ");
        GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
        gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
        // The folder may be unknown to the desktop; the chooser then starts where it would by
        // default.
        if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) gtk_file_chooser_set_current_folder(fc, dir);
        gtk_file_chooser_set_current_name(fc, name.c_str());
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) uri = gtk_file_chooser_get_uri(fc);
        g_object_unref(chooser);
    }
    if (uri) {
        webkit_download_set_allow_overwrite(download, TRUE);  // the chooser has asked
        webkit_download_set_destination(download, uri);
        g_free(uri);
    } else {
        // Reached when the user dismissed the chooser or when saveDir could not be made into a
        // URI. The cancelled download then ends through onDownloadFailed().
        webkit_download_cancel(download);
    }
    // TRUE says that the destination has been dealt with here, which holds for a cancelled
    // download as well.
    return TRUE;
}

// Downloads belong to the web context and not to the view, so the handlers are attached to each
// one as it starts. data is the WindowState throughout.
void onDownload(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
    g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), data);
    g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), data);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    // onWebProcessGone() reads this flag to decide whether to load the page again, and the "state"
    // command reports it.
    if (event == WEBKIT_LOAD_FINISHED && fromOurPage(s)) s.loaded = true;
}

// A page that had loaded is loaded again once; one that never loaded would
// only fail again, so the window stays for the user to close.
void onWebProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& s = *static_cast<WindowState*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    bool again = s.loaded;
    logLine(s, std::string("window: the page's process ended (") +
                   (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") + ")" +
                   (again ? "; loading the page again" : ""));
    // Cleared after its value was saved in again. If the new process ends before a load has
    // finished, the flag is still false and no further reload follows, which prevents an endless
    // loop.
    s.loaded = false;
    if (again) webkit_web_view_load_uri(view, s.address.c_str());
}

// The page never gets a second window.
GtkWidget* onNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Draws the SVG separately at each size, so the desktop can pick one that needs little scaling. If
// gdk-pixbuf has no SVG loader, the loop stops and the window goes without its own icon.
void setIcon(GtkWindow* window, const char* svg, size_t size) {
    if (!svg || !size) return;
    GList* icons = nullptr;
    for (int px : {256, 64, 48, 32, 16}) {
        GError* err = nullptr;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", &err);
        if (!loader) {
            if (err) g_error_free(err);
            break;
        }
        gdk_pixbuf_loader_set_size(loader, px, px);
        bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg), size, nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* pix = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        // The pixbuf belongs to the loader, which is released next, so the list needs a reference
        // of its own.
        if (pix) icons = g_list_append(icons, g_object_ref(pix));
        g_object_unref(loader);
    }
    if (icons) gtk_window_set_icon_list(window, icons);
    // GTK keeps its own references to the icons, so the ones taken in the loop are given back
    // here. An empty list is fine.
    g_list_free_full(icons, g_object_unref);
}

// The part after the double colon limits the callback to messages posted under that name, which
// has to match the name used in kDocumentStart. The signal is connected before the handler is
// registered, so no message can arrive unheard.
void addHandler(WebKitUserContentManager* ucm, const char* name, GCallback cb, WindowState* s) {
    std::string signal = std::string("script-message-received::") + name;
    g_signal_connect(ucm, signal.c_str(), cb, s);
    webkit_user_content_manager_register_script_message_handler(ucm, name);
}

// Cuts the text to fit and always ends it with a zero byte: with size 8 and a text of 20 bytes, 7
// are copied and why[7] becomes 0. A null or zero-sized buffer is left alone.
void copyWhy(char* why, size_t size, const std::string& text) {
    if (!why || !size) return;
    size_t n = std::min(size - 1, text.size());
    std::memcpy(why, text.data(), n);
    why[n] = 0;
}

}  // namespace

}  // namespace kvhost

using namespace kvhost;

extern "C" {

// Returns the number this module was built with, so that a caller can compare it with its own.
int kvNativeWindowAbi(void) { return KV_NATIVE_WINDOW_ABI; }

// Builds the window, runs the GTK main loop until the window is destroyed, and returns 0, or 1
// with a reason in why if there is no display. The address and profile strings must not be null,
// as they are copied into std::string; log and icon may be. Signal handlers hold pointers to the
// WindowState on this stack frame, so it has to last as long as the loop runs.
int kvRunNativeWindow(const KvNativeWindow* w, char* why, size_t whySize) {
    if (!gtk_init_check(nullptr, nullptr)) {
        copyWhy(why, whySize, "GTK cannot open the display");
        return 1;
    }
    WindowState s;
    s.address = w->address;
    // Fixed once, before any handler is connected: fromOurPage() and onDecidePolicy() compare
    // against it for the whole life of the window.
    s.origin = webOrigin(s.address);
    s.log = w->log;
    logLine(s, "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                   std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version()));

    const std::string profile = w->profile, data = profile + "/data", cache = profile + "/cache";
    // With an empty profile, cookies and storage live in memory and go with the window. Otherwise
    // they are kept in the data and cache folders under the profile.
    WebKitWebsiteDataManager* store =
        profile.empty() ? webkit_website_data_manager_new_ephemeral()
                        : webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                          cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(store);
    g_object_unref(store);
    g_signal_connect(context, "download-started", G_CALLBACK(onDownload), &s);

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(kDocumentStart, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    addHandler(ucm, "kvSetMenu", G_CALLBACK(onSetMenu), &s);
    addHandler(ucm, "kvClose", G_CALLBACK(onClose), &s);
    addHandler(ucm, "kvOpenExternal", G_CALLBACK(onOpenExternal), &s);
    addHandler(ucm, "kvPrint", G_CALLBACK(onPrintRequest), &s);

    WebKitSettings* settings = webkit_settings_new_with_settings("enable-developer-extras", FALSE,
                                                                 "javascript-can-open-windows-automatically", FALSE,
                                                                 nullptr);
    // The context and the content manager can only be given while the view is being constructed,
    // so they are passed as properties here.
    s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm,
                                          "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(ucm);
    g_object_unref(context);  // the view keeps it
    g_signal_connect(s.view, "decide-policy", G_CALLBACK(onDecidePolicy), &s);
    g_signal_connect(s.view, "create", G_CALLBACK(onNewWindow), &s);
    g_signal_connect(s.view, "print", G_CALLBACK(onPrint), &s);
    g_signal_connect(s.view, "load-changed", G_CALLBACK(onLoadChanged), &s);
    g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(onWebProcessGone), &s);

    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(s.window), "Kestrelview");
    gtk_window_set_default_size(GTK_WINDOW(s.window), 1400, 900);
    gtk_window_set_position(GTK_WINDOW(s.window), GTK_WIN_POS_CENTER);
    setIcon(GTK_WINDOW(s.window), w->icon, w->iconSize);
    s.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(s.window), s.box);
    // The view is packed from the end and takes the spare space, which leaves the top of the box
    // to the bar NativeMenu adds when the page describes one.
    gtk_box_pack_end(GTK_BOX(s.box), GTK_WIDGET(s.view), TRUE, TRUE, 0);
    NativeMenu menu(
        s.box,
        [&s](const std::string& command) {
            std::string arg;
            // JSON encoding makes the id a valid script literal. Without it, a quote or backslash
            // in the id would break the script put together below.
            kv::appendJSON(arg, kv::Value(command));
            runInPage(s, "window.kvMenuCmd && window.kvMenuCmd(" + arg + ")");
        },
        [&s](const std::string& line) { logLine(s, line); });
    s.menu = &menu;
    // Destroying the window is what makes gtk_main() below return.
    g_signal_connect(s.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // A negative descriptor means that no test is driving the window.
    if (w->testFd >= 0) startTestHook(s, w->testFd);
    // The first request carries the token; the answer sets the cookie and
    // moves the view on to the page itself.
    webkit_web_view_load_uri(s.view, s.address.c_str());
    gtk_widget_show_all(s.window);
    gtk_widget_grab_focus(GTK_WIDGET(s.view));
    gtk_main();
    // onSetMenu() and the test commands check this pointer, so they leave the menu alone once the
    // loop has ended.
    s.menu = nullptr;
    logLine(s, "window closed");
    return 0;
}

// Works without a running window: it starts GTK itself and blocks until the user dismisses the
// message. Returns 1 if there is no display to show it on.
int kvShowErrorDialog(const char* text) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    // The text goes in through "%s", so percent signs in it are shown as they are and not read as
    // a format.
    GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(d), "Kestrelview");
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(d));
    // The caller may have no main loop running, so the pending events are worked off below to let
    // the dialog vanish from the screen before this returns.
    gtk_widget_destroy(d);
    while (gtk_events_pending()) gtk_main_iteration();
    return 0;
}
}
