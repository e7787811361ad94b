#include "server.h"

#include "intake.h"
#include "json_response.h"
#include "log.h"
#include "version.h"

namespace kvhost {

namespace {

constexpr size_t kClientErrorMax = 4096;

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
    if (!site.empty() && !equalsIgnoreCase(site, "same-origin") && !equalsIgnoreCase(site, "none")) return true;
    std::string origin = req.header("Origin");
    return equalsIgnoreCase(origin, "null") || equalsIgnoreCase(std::string_view(origin).substr(0, 5), "file:");
}

void replaceFirst(std::string& s, std::string_view what, std::string_view with) {
    size_t at = s.find(what);
    if (at != std::string::npos) s.replace(at, what.size(), with);
}

}  // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

Server::Server(ServerDeps deps) : d_(std::move(deps)), prefs_(d_.prefsPath) {}

void Server::serveHTTP(HttpRequest& req, HttpResponse& res) {
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.setHeader("X-Frame-Options", "DENY");
    if (req.path == "/" && constantTimeEquals(req.query("t"), d_.token)) {
        res.setHeader("Set-Cookie", "kv=" + d_.token + "; Path=/; HttpOnly; SameSite=Strict");
        if (fromAnotherSite(req)) {
            // A browser does not send a SameSite=Strict cookie on a redirect
            // that began on another site (the window's file:// start page),
            // so the page that takes the token out of the address is our own.
            res.setHeader("Cache-Control", "no-store");
            res.setHeader("Referrer-Policy", "no-referrer");
            res.setHeader("Content-Type", "text/html; charset=utf-8");
            res.send(200, kForwardPage);
            return;
        }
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
    httpError(res, "forbidden", 403);
}

void Server::route(HttpRequest& req, HttpResponse& res) {
    const std::string& p = req.path;
    auto under = [&](std::string_view prefix) { return p.compare(0, prefix.size(), prefix) == 0; };
    if (p == "/api/alive") return aliveStream(req, res);
    if (p == "/api/update") return d_.upd->handle(req, res);
    if (p == "/api/prefs") return prefs_.handle(req, res);
    if (p == "/api/parse") return handleParse(*d_.parser, req, res);
    if (p == "/api/merge") return handleMerge(*d_.parser, req, res);
    if (p == "/api/health") return health(req, res);
    if (p == "/api/client-error") return clientError(req, res);
    if (under("/desktop/")) return files(*d_.uiFiles, "/desktop/", req, res);
    if (under("/static/")) return files(*d_.staticFiles, "/static/", req, res);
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
    res.setHeader("Cache-Control", "no-cache");
    std::string page(f->data);
    replaceFirst(page, "<head>", "<head>" + prefs_.script());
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
    if (rel.empty() || rel.back() == '/') rel += "index.html";
    const EmbeddedFile* f = tree.find(rel);
    if (!f) return httpError(res, "404 page not found", 404);
    res.setHeader("Content-Type", contentTypeFor(rel));
    res.send(200, std::string(f->data));
}

void Server::health(HttpRequest& req, HttpResponse& res) {
    writeJSON(res, req, 200, kv::Value(kv::Record{{"ok", d_.parser->available()}}));
}

void Server::clientError(HttpRequest& req, HttpResponse& res) {
    std::string body = req.readAll(kClientErrorMax);
    logLine("client error: " + body);
    writeJSON(res, req, 200, kv::Value(kv::Record{{"ok", true}}));
}

void Server::aliveStream(HttpRequest&, HttpResponse& res) {
    res.setHeader("Content-Type", "text/event-stream");
    res.setHeader("Cache-Control", "no-cache");
    d_.alive->add(1);
    struct Release {
        Alive* a;
        ~Release() { a->add(-1); }
    } release{d_.alive};
    if (!res.startStream(200) || !res.writeChunk(": connected\n\n")) return;
    while (res.waitConnected(std::chrono::seconds(15))) {
        if (!res.writeChunk(": ping\n\n")) return;
    }
}

}  // namespace kvhost
