// The request handler: the front door that admits only the page this run
// opened, the routes, the index page with its injected scripts and the two
// embedded file trees.
#pragma once

#include <string>

#include "alive.h"
#include "decoder_runner.h"
#include "embedded.h"
#include "http_types.h"
#include "prefs.h"
#include "updater.h"

namespace kvhost {

struct ServerDeps {
    const EmbeddedTree* staticFiles = nullptr;
    const EmbeddedTree* uiFiles = nullptr;
    std::string token;
    const DecoderRunner* parser = nullptr;
    Alive* alive = nullptr;
    Updater* upd = nullptr;
    std::string prefsPath;
    // host:port the server listens on, as HttpServer::address() gives it.
    std::string address;
    bool loopbackOnly = true;  // the listener is on a loopback address
};

class Server {
public:
    explicit Server(ServerDeps deps);
    void serveHTTP(HttpRequest& req, HttpResponse& res);

private:
    void route(HttpRequest& req, HttpResponse& res);
    void index(HttpRequest& req, HttpResponse& res);
    void files(const EmbeddedTree& tree, std::string_view prefix, HttpRequest& req, HttpResponse& res);
    void health(HttpRequest& req, HttpResponse& res);
    void clientError(HttpRequest& req, HttpResponse& res);
    void ruleTexts(HttpRequest& req, HttpResponse& res);
    void aliveStream(HttpRequest& req, HttpResponse& res);
    bool hostIsOurs(const HttpRequest& req) const;

    ServerDeps d_;
    Prefs prefs_;
};

// Same length and same bytes, in time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Whether a Host header names this server: a loopback name or address
// (or, when the listener is not on the loopback, any address literal) and
// the listener's port. Other names are how a page of another site reaches
// a local server through its own DNS.
bool hostMatches(std::string_view host, std::string_view port, bool loopbackOnly);

// The text with control characters written as escapes, so that it stays
// on one log line and cannot pose as another.
std::string escapeControls(std::string_view text);

}  // namespace kvhost
