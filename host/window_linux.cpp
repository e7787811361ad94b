// Linux: the page in the program's own window (GTK with WebKitGTK, from the
// module beside the executable); where that cannot be made, in a browser's
// app mode, as on a machine without WebKitGTK.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "embedded.h"
#include "log.h"
#include "native_window.h"
#include "redirect_page.h"
#include "platform.h"
#include "window.h"

extern char** environ;

namespace kvhost {

namespace {

// Walks PATH from left to right and returns the first entry that holds name as a file this process
// may execute. Empty entries are skipped, though a shell would read them as the current folder.
std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
        size_t colon = p.find(':', start);
        std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty()) {
            std::string cand = dir + "/" + name;
            if (::access(cand.c_str(), X_OK) == 0) return cand;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

std::string findBrowser() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
                             "microsoft-edge", "microsoft-edge-stable"}) {
        std::string p = findOnPath(name);
        if (!p.empty()) return p;
    }
    return "";
}

// The pointers decide whether the module is usable: when just one entry point is missing, why is
// set while the other pointer stays filled, so callers test the pointers.
struct NativeModule {
    KvRunNativeWindow run = nullptr;
    KvShowErrorDialog showError = nullptr;
    std::string why;  // why there is none
};

// Test setting: another module file (a missing one stands for a machine
// without GTK or WebKitGTK).
std::string modulePath() {
    const char* over = std::getenv("KESTRELVIEW_WINDOW_MODULE");
    return over && *over ? over : joinPath(appDir(), "kestrelview-gtk.so");
}

// The lambda runs on the first call and its result, failure included, stays for the life of the
// process, so later calls neither load again nor see a changed module path. The handle is not
// closed after success because the pointers lead into the loaded module.
const NativeModule& nativeModule() {
    static const NativeModule m = [] {
        NativeModule n;
        std::string path = modulePath();
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = ::dlerror();
            n.why = e ? e : "cannot load " + path;
            return n;
        }
        // The ABI number is compared before the other entry points are looked up, since a module
        // with another ABI must not be called through these signatures.
        auto abi = reinterpret_cast<int (*)()>(::dlsym(h, "kvNativeWindowAbi"));
        if (!abi || abi() != KV_NATIVE_WINDOW_ABI) {
            n.why = path + " belongs to another version";
            return n;
        }
        n.run = reinterpret_cast<KvRunNativeWindow>(::dlsym(h, "kvRunNativeWindow"));
        n.showError = reinterpret_cast<KvShowErrorDialog>(::dlsym(h, "kvShowErrorDialog"));
        if (!n.run || !n.showError) n.why = path + " lacks its entry points";
        return n;
    }();
    return m;
}

void logFromWindow(const char* line) { logLine(line); }

// Test setting: the descriptor a test drives the window on.
int testDescriptor() {
    const char* v = std::getenv("KESTRELVIEW_TEST_WINDOW_FD");
    if (!v || !*v) return -1;
    char* end = nullptr;
    long fd = std::strtol(v, &end, 10);
    // "7" passes when descriptor 7 is open; "7x" fails on *end, and a number that is not open
    // fails in fcntl.
    if (*end || fd < 0 || fd > 1024 || ::fcntl(int(fd), F_GETFD) < 0) return -1;
    return int(fd);
}

// True when the program's own window was shown and has been closed.
bool runNativeWindow(const std::string& address, const std::string& profile) {
    const NativeModule& m = nativeModule();
    if (!m.run || !m.showError) {
        logLine("WebKitGTK window not available (" + m.why + "); using the browser");
        return false;
    }
    if (!profile.empty()) ::mkdir(profile.c_str(), 0700);
    const EmbeddedFile* icon = staticTree().find("logo.svg");
    // w borrows the text of address and profile and the icon's bytes, which all have to outlive
    // the run call; a missing logo passes as null and size 0.
    KvNativeWindow w{address.c_str(), profile.c_str(), icon ? icon->data.data() : nullptr, icon ? icon->data.size() : 0,
                     logFromWindow, testDescriptor()};
    char why[512] = "";
    if (m.run(&w, why, sizeof why) == 0) return true;
    logLine(std::string("WebKitGTK window could not be made (") + why + "); using the browser");
    return false;
}

}  // namespace

bool showErrorDialog(const std::string& text) {
    const NativeModule& m = nativeModule();
    return m.showError && m.showError(text.c_str()) == 0;
}

void platformInit() { ::signal(SIGPIPE, SIG_IGN); }

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Tries the module's window first, which holds the caller until it closes; ended is not called on
// that path. Otherwise the checks come before the start page is written, so that a missing browser
// or profile folder leaves no page behind.
WindowResult openWindow(const std::string& address, const std::string& profile, BrowserEnded ended) {
    WindowResult r;
    if (runNativeWindow(address, profile)) {
        r.shownAndClosed = true;
        return r;
    }
    std::string browser = findBrowser();
    if (browser.empty()) {
        r.noBrowser = true;
        r.error = "Не е намерен браузър (chromium, google-chrome или microsoft-edge)";
        return r;
    }
    // The browser's start page carries the token: only a private folder may hold it.
    if (profile.empty()) {
        r.error = "no data folder for the browser's profile and start page";
        return r;
    }
    std::string file, err;
    if (!writeRedirectPage(address, file, err)) {
        r.error = err;
        return r;
    }
    // The command line names the page's file and not the address, since other users can often list
    // a process's arguments. The suffix keeps the browser's profile apart from the folder given to
    // the module's window.
    std::vector<std::string> args = {browser,
                                     "--app=file://" + file,
                                     "--user-data-dir=" + profile + "-edge",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-features=Translate",
                                     "--window-size=1400,900"};
    // Chromium refuses to start as root without this; users are not root.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    // argv points into the strings of args, so args must not change from here until the spawn; the
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns the error number itself, so the message uses rc and not errno.
    int rc = ::posix_spawn(&pid, browser.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        removeRedirectPage();
        r.error = "start " + browser + ": " + std::strerror(rc);
        return r;
    }
    // The thread outlives this call, so it takes pid and ended by value; waiting also reaps the
    // child, which would otherwise stay a zombie.
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Exit code 0 gives "<nil>", code 3 "exit status 3", and an end by SIGTERM "signal 15".
        std::string how = WIFEXITED(status) ? (WEXITSTATUS(status) == 0 ? std::string("<nil>")
                                                                         : "exit status " + std::to_string(WEXITSTATUS(status)))
                                            : "signal " + std::to_string(WTERMSIG(status));
        logLine("browser exited: " + how);
        if (ended) ended(how);
    }).detach();
    return r;
}

void windowPageLoaded() { removeRedirectPage(); }

}  // namespace kvhost
