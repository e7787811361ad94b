/*
 * Builds a tiny HTML page that refreshes to the given address at once, and deletes it again. Both
 * operations hold one mutex, so a write and a removal within this process cannot overlap on the
 * shared path.
 */
#include "redirect_page.h"

#include <mutex>

#include "platform.h"

namespace kvhost {

namespace {

std::mutex g_mu;

std::string pagePath() { return joinPath(dataDir(), "open.html"); }

// For a double-quoted attribute only: single quotes and closing angle brackets pass through
// unchanged.
std::string htmlAttr(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

}  // namespace

bool writeRedirectPage(const std::string& address, std::string& path, std::string& err) {
    // Set before the write, so the caller has the path even on failure.
    path = pagePath();
    std::string page = "<!doctype html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=" +
                       htmlAttr(address) + "\"><title>Kestrelview</title>";
    std::lock_guard<std::mutex> lock(g_mu);
    return writePrivateFile(path, page, err);
}

void removeRedirectPage() {
    std::lock_guard<std::mutex> lock(g_mu);
    removeFile(pagePath());
}

}  // namespace kvhost
