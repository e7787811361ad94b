// A small HTTP/1.1 server on a loopback listener: one thread per
// connection and a bound on their number (when full, the connection that
// has waited longest for a request is closed, else the new one), 10 s to
// read a request's header, 30 s at most without progress on its body or on
// the answer, streamed request bodies, streamed answers, graceful shutdown.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "http_types.h"

namespace kvhost {

class HttpServer {
public:
    using Handler = std::function<void(HttpRequest&, HttpResponse&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on "host:port" (port 0: a free port). False with err on failure.
    bool listen(const std::string& addr, std::string& err);
    // host:port actually bound.
    std::string address() const;
    // Whether the bound address is a loopback one.
    bool loopback() const;
    // Accepts connections until shutdown(); returns "" after a normal close,
    // else the error that ended serving.
    std::string serve();
    // Stops accepting, ends open connections and waits for them up to deadline.
    void shutdown(std::chrono::milliseconds deadline);

    void setHeaderTimeout(std::chrono::milliseconds d);
    void setBodyIdleTimeout(std::chrono::milliseconds d);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvhost
