#include "redirect_page.h"

#include <cstdio>
#include <mutex>

#include "platform.h"

namespace kvhost {

namespace {

std::mutex g_mu;
std::string g_written;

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
    path = joinPath(dataDir(), "open.html");
    std::string page = "<!doctype html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=" +
                       htmlAttr(address) + "\"><title>Kestrelview</title>";
    if (!writePrivateFile(path, page, err)) return false;
    std::lock_guard<std::mutex> lock(g_mu);
    g_written = path;
    return true;
}

void removeRedirectPage() {
    std::lock_guard<std::mutex> lock(g_mu);
    if (g_written.empty()) return;
    std::remove(g_written.c_str());
    g_written.clear();
}

}  // namespace kvhost
