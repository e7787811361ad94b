/*
 * Splits the text of a web address into scheme, host, port and request target, and escapes query
 * components. The parser cuts the text at its separators, checks each piece with a small
 * predicate, and writes the caller's struct only when every piece has passed. No state is kept
 * between calls, so they need no order.
 */
#include "web_address.h"

#include <cctype>

namespace kvhost {

namespace {

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool validScheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool validHost(std::string_view h, bool bracketed) {
    if (h.empty()) return false;
    for (char c : h) {
        auto u = static_cast<unsigned char>(c);
        bool ok = std::isalnum(u) || c == '-' || c == '.' || c == '_' || (bracketed && (c == ':' || c == '%'));
        if (!ok) return false;
    }
    return true;
}

// An empty port passes, since an address may name none; parseWebAddress itself refuses a colon
// with nothing after it. Five digits at most keep v at 99999 or below, so it cannot overflow
// before the range check.
bool validPort(std::string_view p) {
    if (p.size() > 5) return false;
    unsigned v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    return p.empty() || (v >= 1 && v <= 65535);
}

// Blanks and control characters are refused because a space or line break would split the HTTP
// request line; bytes above 0x7F pass.
bool validTarget(std::string_view t) {
    for (char c : t) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string WebAddress::portOrDefault() const {
    if (!port.empty()) return port;
    return scheme == "http" ? "80" : "443";
}

bool parseWebAddress(std::string_view text, WebAddress& out) {
    size_t sep = text.find("://");
    if (sep == std::string_view::npos || !validScheme(text.substr(0, sep))) return false;
    WebAddress a;
    a.scheme = lower(text.substr(0, sep));
    std::string_view rest = text.substr(sep + 3);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (authority.find('@') != std::string_view::npos) return false;

    std::string_view host, port;
    bool bracketed = !authority.empty() && authority[0] == '[';
    if (bracketed) {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        // For "[]" close is 1, so host is empty and validHost refuses it.
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
    } else {
        // A second colon stays in the port, so an IPv6 literal without brackets fails the checks
        // below.
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty()) return false;
        }
    }
    if (!validHost(host, bracketed) || !validPort(port)) return false;

    // The fragment goes before the check, so blanks in it do not refuse the address.
    size_t hash = tail.find('#');
    if (hash != std::string_view::npos) tail = tail.substr(0, hash);
    if (!validTarget(tail)) return false;
    a.host = lower(host);
    a.port = std::string(port);
    if (tail.empty() || tail[0] != '/') a.target.push_back('/');
    a.target.append(tail);
    out = std::move(a);
    return true;
}

std::string queryEscape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            r += c;
        } else if (c == ' ') {
            r += '+';
        } else {
            r += '%';
            r += hex[u >> 4];
            r += hex[u & 15];
        }
    }
    return r;
}

}  // namespace kvhost
