// Windows: the page in Microsoft Edge's app mode. The embedded WebView2
// window with its native menu is not part of this build yet; the Edge way
// below is what the program falls back to where that runtime is missing.
#include <windows.h>

#include <cstdlib>
#include <thread>

#include "log.h"
#include "redirect_page.h"
#include "utf16_windows.h"
#include "platform.h"
#include "window.h"

namespace kvhost {

namespace {

std::string findEdge() {
    for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
        const std::string v = envVar(var);
        if (v.empty()) continue;
        std::string p = joinPath(joinPath(joinPath(joinPath(v, "Microsoft"), "Edge"), "Application"), "msedge.exe");
        if (fileExists(p)) return p;
    }
    return "";
}

}  // namespace

void platformInit() {}

bool haveDisplay() { return true; }

WindowResult openWindow(const std::string& address, const std::string& profile, BrowserEnded ended) {
    WindowResult r;
    logLine("WebView2 runtime not found (not part of this build); using Edge");
    std::string edge = findEdge();
    if (edge.empty()) {
        r.noBrowser = true;
        r.error = "Microsoft Edge не е намерен";
        return r;
    }
    // Edge opens a private page that forwards to the address, so the token
    // does not show on its command line; only a private folder may hold it.
    if (profile.empty()) {
        r.error = "no data folder for the browser's profile and start page";
        return r;
    }
    std::string file, err;
    if (!writeRedirectPage(address, file, err)) {
        r.error = err;
        return r;
    }
    std::wstring cmd = L"\"" + widen(edge) + L"\" \"--app=file:///" + widen(file) + L"\" \"--user-data-dir=" +
                       widen(profile + "-edge") +
                       L"\" --no-first-run --no-default-browser-check --disable-features=Translate "
                       L"--window-size=1400,900";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(widen(edge).c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        r.error = "start msedge: error " + std::to_string(GetLastError());
        removeRedirectPage();
        return r;
    }
    CloseHandle(pi.hThread);
    std::thread([h = pi.hProcess, ended = std::move(ended)] {
        WaitForSingleObject(h, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(h, &code);
        CloseHandle(h);
        std::string how = code == 0 ? "<nil>" : "exit status " + std::to_string(code);
        logLine("msedge exited: " + how);
        if (ended) ended(how);
    }).detach();
    return r;
}

void windowPageLoaded() { removeRedirectPage(); }

}  // namespace kvhost
