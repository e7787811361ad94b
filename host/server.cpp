/*
 * Answers each request behind a row of gates: the Host header, then the Origin of methods that
 * change something, then the token. serveHTTP refuses with 403, trades a token in the query for a
 * cookie, or, given a matching cookie, hands over to route, which picks a handler by path. The
 * handlers write the response themselves, drawing on the collaborators in d_. Those pointers are
 * dereferenced directly, so each must be set before a request needs it and must outlive the
 * server.
 */
#include "server.h"

#include <cctype>

#include "engine/analysis/rule_text.h"
#include "intake.h"
#include "json_response.h"
#include "log.h"
#include "version.h"

namespace kvhost {

namespace {

constexpr size_t kClientErrorMax = 4096;

// The extension starts at the last dot and its case matters: "app.min.js" yields ".js", while
// "LOGO.PNG" or a name without a dot falls through to the octet-stream default. Since serveHTTP
// sends nosniff, browsers will not guess a better type, so a new kind of embedded file needs its
// own line here.
std::string contentTypeFor(std::string_view path) {
    size_t dot = path.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot);
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// The answer that carries it sets the cookie; the page itself only moves on
// to "/". A navigation it starts comes from the program's own origin, so
// the browser sends the cookie along.
constexpr const char* kForwardPage =
    "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
    "<meta http-equiv=\"refresh\" content=\"0;url=/\"><title>Kestrelview</title>"
    "<script>location.replace(\"/\")</script>\n";

// A request the browser says came from another site, or from a page
// without an origin of its own (a local file).
bool fromAnotherSite(const HttpRequest& req) {
    std::string site = req.header("Sec-Fetch-Site");
    // "none" is a navigation the user started, such as a typed address. "same-site" counts as
    // another site here, because a page on a different port of the same host gets that value. A
    // missing header decides nothing and leaves the answer to Origin.
    if (!site.empty() && !equalsIgnoreCase(site, "same-origin") && !equalsIgnoreCase(site, "none")) return true;
    std::string origin = req.header("Origin");
    return equalsIgnoreCase(origin, "null") || equalsIgnoreCase(std::string_view(origin).substr(0, 5), "file:");
}

// A method that changes something; a browser always sends Origin with it.
bool unsafeMethod(const std::string& m) { return m != "GET" && m != "HEAD" && m != "OPTIONS"; }

// Wants exactly four decimal parts of one to three digits, each at most 255. The value of loopback
// means something only when the result is true: "127.1" sets it and is still rejected for having
// two parts.
bool isIPv4Literal(std::string_view h, bool& loopback) {
    int parts = 0;
    size_t i = 0;
    int first = -1;
    // The bound includes h.size() so that a trailing dot is noticed: for "1.2.3." the last round
    // starts at the end, finds no digit and returns false.
    while (i <= h.size()) {
        size_t j = i;
        int v = 0;
        while (j < h.size() && j - i < 4 && h[j] >= '0' && h[j] <= '9') v = v * 10 + (h[j++] - '0');
        if (j == i || j - i > 3 || v > 255) return false;
        if (first < 0) first = v;
        ++parts;
        if (j == h.size()) break;
        if (h[j] != '.') return false;
        i = j + 1;
    }
    loopback = first == 127;
    return parts == 4;
}

// "[...]" with hexadecimal digits, colons and dots inside.
bool isIPv6Literal(std::string_view h, bool& loopback) {
    // Four characters is the shortest form, "[::]". Only the character set is checked after this,
    // not the grouping of the digits.
    if (h.size() < 4 || h.front() != '[' || h.back() != ']') return false;
    std::string_view in = h.substr(1, h.size() - 2);
    for (char c : in)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    // Only this spelling counts as loopback. "[0:0:0:0:0:0:0:1]" is accepted as a literal but not
    // as loopback, so hostMatches turns it down while loopbackOnly is set.
    loopback = in == "::1";
    return true;
}

// Text without the searched piece stays as it was, so a missing marker in the index page means no
// insertion and no error.
void replaceFirst(std::string& s, std::string_view what, std::string_view with) {
    size_t at = s.find(what);
    if (at != std::string::npos) s.replace(at, what.size(), with);
}

}  // namespace

bool hostMatches(std::string_view host, std::string_view port, bool loopbackOnly) {
    // A Host header without a port means HTTP's default, 80.
    std::string_view name = host, givenPort = "80";
    size_t colon = host.rfind(':');
    // A colon inside brackets belongs to the address. "[::1]:8080" splits at its last colon, but
    // in "[::1]" a bracket follows that colon, so the whole text stays the name and the port stays
    // 80.
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        name = host.substr(0, colon);
        givenPort = host.substr(colon + 1);
    }
    if (givenPort != port || name.empty()) return false;
    bool loopback = false;
    if (equalsIgnoreCase(name, "localhost")) return true;
    if (!isIPv4Literal(name, loopback) && !isIPv6Literal(name, loopback)) return false;
    return loopback || !loopbackOnly;
}

std::string escapeControls(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test.
        // As unsigned values they pass through, which keeps UTF-8 text readable.
        auto c = static_cast<unsigned char>(ch);
        // Doubling the backslash keeps the escapes unambiguous: a backslash and an n in the input
        // come out differently from a real newline.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            // One hex digit for each half of the byte: 0x1b gives 1 and then b.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else out += ch;
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differing bits pile up in diff without an early exit, so the loop runs the full length
    // wherever the first mismatch is.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// d_ is declared before prefs_ and so is initialised first. The path must be read from d_, because
// deps has been moved from by then.
Server::Server(ServerDeps deps) : d_(std::move(deps)), prefs_(d_.prefsPath) {}

bool Server::hostIsOurs(const HttpRequest& req) const {
    // The last colon separates the port, which also holds for a bracketed IPv6 address.
    size_t colon = d_.address.rfind(':');
    std::string_view port = colon == std::string::npos ? "" : std::string_view(d_.address).substr(colon + 1);
    return hostMatches(req.header("Host"), port, d_.loopbackOnly);
}

void Server::serveHTTP(HttpRequest& req, HttpResponse& res) {
    // Set ahead of the first check, so refusals carry these two headers as well.
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.setHeader("X-Frame-Options", "DENY");
    auto refuse = [&] {
        // Nothing more of such a request is read: the connection ends.
        res.setHeader("Connection", "close");
        httpError(res, "forbidden", 403);
    };
    if (!hostIsOurs(req)) return refuse();
    // A page of another site may send to us but not change anything.
    if (unsafeMethod(req.method)) {
        std::string origin = req.header("Origin");
        // Host has passed hostIsOurs by now, so it can serve as the expected origin. A request
        // without Origin goes on, but still has to show the token or the cookie.
        if (!origin.empty() && !equalsIgnoreCase(origin, "http://" + req.header("Host"))) return refuse();
    }
    // A wrong or absent token is not refused here: the request falls through to the cookie check,
    // which is how a reload of "/" gets in.
    if (req.path == "/" && constantTimeEquals(req.query("t"), d_.token)) {
        // Set before the branch, so both the forward page and the redirect deliver it. Without an
        // expiry it is a session cookie, and HttpOnly hides it from page scripts.
        res.setHeader("Set-Cookie", "kv=" + d_.token + "; Path=/; HttpOnly; SameSite=Strict");
        if (fromAnotherSite(req)) {
            // A browser does not send a SameSite=Strict cookie on a redirect
            // that began on another site (the window's file:// start page),
            // so the page that takes the token out of the address is our own.
            res.setHeader("Cache-Control", "no-store");
            // Keeps the address, token included, out of the Referer header when the page moves on.
            res.setHeader("Referrer-Policy", "no-referrer");
            res.setHeader("Content-Type", "text/html; charset=utf-8");
            res.send(200, kForwardPage);
            return;
        }
        // The redirect target has no query, so the token leaves the address bar.
        res.setHeader("Location", "/");
        std::string body;
        if (req.method == "GET" || req.method == "HEAD") {
            res.setHeader("Content-Type", "text/html; charset=utf-8");
            body = "<a href=\"/\">Found</a>.\n\n";
        }
        res.send(302, body);
        return;
    }
    std::string cookie;
    if (req.cookie("kv", cookie) && constantTimeEquals(cookie, d_.token)) {
        route(req, res);
        return;
    }
    refuse();
}

// Exact paths come first, then the two prefixes, and index takes the rest. A new route must stand
// above that last call, or it ends in a 404.
void Server::route(HttpRequest& req, HttpResponse& res) {
    const std::string& p = req.path;
    auto under = [&](std::string_view prefix) { return p.compare(0, prefix.size(), prefix) == 0; };
    if (p == "/api/alive") return aliveStream(req, res);
    if (p == "/api/update") return d_.upd->handle(req, res);
    if (p == "/api/prefs") return prefs_.handle(req, res);
    if (p == "/api/parse") return handleParse(*d_.parser, req, res);
    if (p == "/api/merge") return handleMerge(*d_.parser, req, res);
    if (p == "/api/brief") return handleBrief(*d_.parser, req, res);
    if (p == "/api/health") return health(req, res);
    if (p == "/api/client-error") return clientError(req, res);
    if (p == "/api/rule-texts") return ruleTexts(req, res);
    if (under("/desktop/")) return files(*d_.uiFiles, "/desktop/", req, res);
    if (under("/static/")) return files(*d_.staticFiles, "/static/", req, res);
    // Without the trailing slash, relative links in the page would resolve against "/" rather than
    // the folder.
    if (p == "/desktop" || p == "/static") {
        res.setHeader("Location", p + "/");
        res.send(301, "");
        return;
    }
    index(req, res);
}

void Server::index(HttpRequest& req, HttpResponse& res) {
    if (req.path != "/") return httpError(res, "404 page not found", 404);
    const EmbeddedFile* f = d_.staticFiles->find("index.html");
    if (!f) return httpError(res, "index.html missing", 500);
    res.setHeader("Content-Type", "text/html; charset=utf-8");
    // The preferences are written into the page on each request, so the browser must ask again
    // before reusing a stored copy.
    res.setHeader("Cache-Control", "no-cache");
    std::string page(f->data);
    // Placed right after the opening tag, so the preferences script runs before any script the
    // page itself has in its head.
    replaceFirst(page, "<head>", "<head>" + prefs_.script());
    // The EventSource holds aliveStream open for as long as the page lives. The version in the
    // script's address makes a new version miss the browser's cached copy.
    replaceFirst(page, "</body>",
                 std::string("<script>try{new EventSource(\"api/alive\")}catch(e){}</script>") +
                     "<script src=\"desktop/desktop.js?v=" + kVersion + "\"></script></body>");
    res.send(200, std::move(page));
}

void Server::files(const EmbeddedTree& tree, std::string_view prefix, HttpRequest& req, HttpResponse& res) {
    // The prefix comes off the path; what is left names a file of the tree.
    if (req.path.size() < prefix.size() || req.rawPath.size() < prefix.size())
        return httpError(res, "404 page not found", 404);
    std::string rel = req.path.substr(prefix.size());
    // "/desktop/" leaves an empty name and becomes "index.html"; "/desktop/a/" becomes
    // "a/index.html".
    if (rel.empty() || rel.back() == '/') rel += "index.html";
    const EmbeddedFile* f = tree.find(rel);
    if (!f) return httpError(res, "404 page not found", 404);
    res.setHeader("Content-Type", contentTypeFor(rel));
    res.send(200, std::string(f->data));
}

void Server::health(HttpRequest& req, HttpResponse& res) {
    // The status is 200 even when the parser is unavailable; only the "ok" field tells.
    writeJSON(res, req, 200, kv::Value(kv::Record{{"ok", d_.parser->available()}}));
}

// The rule catalogue's message templates, from which the page writes a
// violation's text in another language.
void Server::ruleTexts(HttpRequest&, HttpResponse& res) {
    res.setHeader("Content-Type", "application/json; charset=utf-8");
    res.setHeader("Cache-Control", "no-cache");
    res.send(200, std::string(kv::ruleTextsJson()));
}

void Server::clientError(HttpRequest& req, HttpResponse& res) {
    std::string body = req.readAll(kClientErrorMax);
    logLine("client error: " + escapeControls(body));
    writeJSON(res, req, 200, kv::Value(kv::Record{{"ok", true}}));
}

void Server::aliveStream(HttpRequest&, HttpResponse& res) {
    res.setHeader("Content-Type", "text/event-stream");
    res.setHeader("Cache-Control", "no-cache");
    d_.alive->add(1);
    // Takes the count back on each way out, including a stream that fails to start; a missed
    // decrement would leave a closed page counted as alive.
    struct Release {
        Alive* a;
        ~Release() { a->add(-1); }
    } release{d_.alive};
    // In an event stream, a line starting with a colon is a comment, so neither this nor the pings
    // raise an event in the page.
    if (!res.startStream(200) || !res.writeChunk(": connected\n\n")) return;
    while (res.waitConnected(std::chrono::seconds(15))) {
        if (!res.writeChunk(": ping\n\n")) return;
    }
}

}  // namespace kvhost
