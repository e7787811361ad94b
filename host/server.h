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
    void aliveStream(HttpRequest& req, HttpResponse& res);

    ServerDeps d_;
    Prefs prefs_;
};

// Same length and same bytes, in time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace kvhost
