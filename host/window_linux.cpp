#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "log.h"
#include "redirect_page.h"
#include "platform.h"
#include "window.h"

extern char** environ;

namespace kvhost {

namespace {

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

}  // namespace

void platformInit() { ::signal(SIGPIPE, SIG_IGN); }

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

WindowResult openWindow(const std::string& address, const std::string& profile, BrowserEnded ended) {
    WindowResult r;
    std::string browser = findBrowser();
    if (browser.empty()) {
        r.noBrowser = true;
        r.error = "Microsoft Edge не е намерен";
        return r;
    }
    std::string file, err;
    if (!writeRedirectPage(address, file, err)) {
        r.error = err;
        return r;
    }
    std::vector<std::string> args = {browser,
                                     "--app=file://" + file,
                                     "--user-data-dir=" + profile + "-edge",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-features=Translate",
                                     "--window-size=1400,900"};
    // Chromium refuses to start as root without this; users are not root.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = ::posix_spawn(&pid, browser.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        removeRedirectPage();
        r.error = "start " + browser + ": " + std::strerror(rc);
        return r;
    }
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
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
