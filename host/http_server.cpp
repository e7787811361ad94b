#include "http_server.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "http_framing.h"
#include "socket_native.h"

namespace kvhost {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

#ifdef _WIN32
// SO_EXCLUSIVEADDRUSE as a socket option of the acceptor.
class ExclusiveAddressUse {
public:
    explicit ExclusiveAddressUse(bool on) : value_(on ? 1 : 0) {}
    template <class Protocol> int level(const Protocol&) const { return SOL_SOCKET; }
    template <class Protocol> int name(const Protocol&) const { return SO_EXCLUSIVEADDRUSE; }
    template <class Protocol> const int* data(const Protocol&) const { return &value_; }
    template <class Protocol> std::size_t size(const Protocol&) const { return sizeof value_; }

private:
    int value_;
};
#endif

// The reason of a failed socket call in plain words, the same on every
// platform for what a user can act on.
std::string socketErrorText(const beast::error_code& ec) {
    if (ec == net::error::address_in_use) return "the address is in use";
    if (ec == net::error::access_denied) return "access to the address is denied";
    if (ec == boost::system::errc::address_not_available) return "the address is not available on this computer";
    if (ec == net::error::host_not_found || ec == net::error::host_not_found_try_again)
        return "no such host";
    if (ec == net::error::service_not_found) return "no such port";
    return ec.message();
}

using Clock = std::chrono::steady_clock;

// The most a read of a request body takes at once.
constexpr size_t kBodyReadBytes = 64 * 1024;
// The request line and header fields together.
constexpr size_t kHeaderLimit = 64 * 1024;
// How long a connection that is being closed under a client that may still
// be sending keeps reading (and dropping) what comes.
constexpr std::chrono::seconds kLinger{2};

// One connection: its own io_context, driven from its own thread, so that
// every step can carry a deadline while the handler code stays sequential.
struct Connection {
    net::io_context ioc;
    beast::tcp_stream stream{ioc};
    beast::flat_buffer buffer;
    std::atomic<bool> closing{false};
    // Guarded by the server's mutex: waiting for a request header since
    // `since` (a connection that may be closed to make room), or closed for
    // that reason.
    bool waiting = false;
    bool evicted = false;
    Clock::time_point since;

    void run() {
        ioc.restart();
        ioc.run();
    }

    void close() {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.socket().close(ec);
    }
};

class ResponseImpl : public HttpResponse {
public:
    ResponseImpl(Connection& c, unsigned version, bool keepAlive, bool head)
        : c_(c), version_(version), keepAlive_(keepAlive), head_(head) {}

    void send(int status, std::string body) override {
        if (sent_) return;
        sent_ = true;
        // A handler that says "Connection: close" wants the connection
        // ended right after this answer, with no more of the body read.
        if (equalsIgnoreCase(header("Connection"), "close")) {
            keepAlive_ = false;
            closeAfter_ = true;
        }
        http::response<http::string_body> res{http::status(status), version_};
        for (const auto& h : headers_)
            if (!equalsIgnoreCase(h.name, "Connection")) res.insert(h.name, h.value);
        if (res.find(http::field::date) == res.end()) res.set(http::field::date, httpDate());
        res.keep_alive(keepAlive_);
        size_t len = body.size();
        if (!head_) res.body() = std::move(body);
        res.content_length(len);
        beast::error_code ec;
        bool done = false;
        c_.stream.expires_after(writeLimit(len));
        http::async_write(c_.stream, res, [&](beast::error_code e, size_t) {
            ec = e;
            done = true;
        });
        c_.run();
        c_.stream.expires_never();
        if (!done || ec) failed_ = true;
    }

    bool startStream(int status) override {
        if (sent_) return false;
        sent_ = true;
        streaming_ = true;
        keepAlive_ = false;
        http::response<http::empty_body> res{http::status(status), version_};
        for (const auto& h : headers_) res.insert(h.name, h.value);
        res.set(http::field::date, httpDate());
        res.keep_alive(false);
        res.chunked(true);
        http::response_serializer<http::empty_body> sr{res};
        beast::error_code ec;
        c_.stream.expires_after(writeLimit(0));
        http::async_write_header(c_.stream, sr, [&](beast::error_code e, size_t) { ec = e; });
        c_.run();
        c_.stream.expires_never();
        if (ec) failed_ = true;
        return !failed_;
    }

    bool writeChunk(std::string_view data) override {
        if (!streaming_ || failed_ || c_.closing) return false;
        beast::error_code ec;
        c_.stream.expires_after(writeLimit(data.size()));
        net::async_write(c_.stream, http::make_chunk(net::const_buffer(data.data(), data.size())),
                         [&](beast::error_code e, size_t) { ec = e; });
        c_.run();
        c_.stream.expires_never();
        if (ec) failed_ = true;
        return !failed_;
    }

    bool waitConnected(std::chrono::milliseconds d) override {
        if (failed_ || c_.closing) return false;
        net::steady_timer timer(c_.ioc);
        timer.expires_after(d);
        bool timedOut = false, gone = false;
        char scratch[512];
        c_.stream.socket().async_read_some(net::buffer(scratch), [&](beast::error_code, size_t) {
            gone = true;  // data or end of stream: the client is done with us
            timer.cancel();
        });
        timer.async_wait([&](beast::error_code e) {
            if (!e) {
                timedOut = true;
                beast::error_code ec;
                c_.stream.socket().cancel(ec);
            }
        });
        c_.run();
        if (c_.closing) return false;
        if (gone && !timedOut) {
            failed_ = true;
            return false;
        }
        return true;
    }

    bool sent() const override { return sent_; }
    bool failed() const { return failed_; }
    bool closeAfter() const { return closeAfter_; }
    bool keepAlive() const { return keepAlive_ && !streaming_ && !failed_; }
    void finishStream() {
        if (!streaming_ || failed_) return;
        beast::error_code ec;
        c_.stream.expires_after(writeLimit(0));
        net::async_write(c_.stream, http::make_chunk_last(), [&](beast::error_code e, size_t) { ec = e; });
        c_.run();
        c_.stream.expires_never();
    }

private:
    // A client that stops reading our answer does not keep the connection:
    // 30 s, and one more second for every MiB.
    static std::chrono::seconds writeLimit(size_t bytes) { return std::chrono::seconds(30 + (bytes >> 20)); }

    static std::string httpDate() {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
#ifdef _WIN32
        gmtime_s(&tm, &now);
#else
        gmtime_r(&now, &tm);
#endif
        char buf[64];
        std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        return buf;
    }

    Connection& c_;
    unsigned version_;
    bool keepAlive_;
    bool head_;
    bool sent_ = false;
    bool streaming_ = false;
    bool failed_ = false;
    bool closeAfter_ = false;
};

void splitTarget(const std::string& target, HttpRequest& req) {
    size_t q = target.find('?');
    req.rawPath = target.substr(0, q);
    req.rawQuery = q == std::string::npos ? "" : target.substr(q + 1);
    // An absolute-form target (http://host/path) keeps only its path.
    if (req.rawPath.rfind("http://", 0) == 0 || req.rawPath.rfind("https://", 0) == 0) {
        size_t slash = req.rawPath.find('/', req.rawPath.find("//") + 2);
        req.rawPath = slash == std::string::npos ? "/" : req.rawPath.substr(slash);
    }
    req.path = percentDecode(req.rawPath, false);
}

// The answer to a header the parser gave up on; none when the client went
// away or was too slow (there is nobody to answer then).
std::optional<Refusal> headerRefusal(const beast::error_code& ec, const beast::flat_buffer& buffer) {
    if (ec == http::error::header_limit) {
        // The request line alone is past the limit when no line of it ended.
        std::string_view seen(static_cast<const char*>(buffer.data().data()), buffer.data().size());
        if (seen.find("\r\n") == std::string_view::npos) return Refusal{414, "URI too long"};
        return Refusal{431, "request header fields too large"};
    }
    if (ec == http::error::bad_content_length || ec == http::error::multiple_content_length)
        return Refusal{400, "bad request: bad or conflicting Content-Length"};
    if (ec == http::error::bad_transfer_encoding)
        return Refusal{400, "bad request: Transfer-Encoding given twice or with Content-Length"};
    for (http::error e :
         {http::error::bad_line_ending, http::error::bad_method, http::error::bad_target, http::error::bad_version,
          http::error::bad_field, http::error::bad_value, http::error::bad_obs_fold})
        if (ec == e) return Refusal{400, "bad request"};
    return std::nullopt;
}

}  // namespace

// Connections closed to make room that may still be ending, and how long a
// new one waits for them.
constexpr size_t kEvictedMargin = 16;
constexpr std::chrono::milliseconds kEvictedWait{500};

struct HttpServer::Impl {
    Handler handler;
    net::io_context acceptIoc;
    tcp::acceptor acceptor{acceptIoc};
    tcp protocol = tcp::v4();
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyIdle{30000};
    size_t maxConnections = connectionLimit();
    std::atomic<bool> stopping{false};
    std::string result;

    std::mutex mu;
    std::condition_variable cv;
    std::list<Connection*> conns;

    // Waits for the next header. False when the connection is to end: closed,
    // timed out, not HTTP (ec says how), or closed to make room for another.
    bool readHeader(Connection& c, http::request_parser<http::buffer_body>& parser, beast::error_code& ec) {
        {
            std::lock_guard<std::mutex> lock(mu);
            if (c.evicted) return false;
            c.waiting = true;
            c.since = Clock::now();
        }
        c.stream.expires_after(headerTimeout);
        http::async_read_header(c.stream, c.buffer, parser, [&](beast::error_code e, size_t) { ec = e; });
        c.run();
        c.stream.expires_never();
        std::lock_guard<std::mutex> lock(mu);
        c.waiting = false;
        return !ec && !c.evicted;
    }

    void serveConnection(std::unique_ptr<Connection> c) {
        try {
            loop(*c);
        } catch (...) {
        }
        c->close();
        {
            std::lock_guard<std::mutex> lock(mu);
            conns.remove(c.get());
        }
        cv.notify_all();
    }

    void loop(Connection& c) {
        for (;;) {
            if (c.closing) return;
            http::request_parser<http::buffer_body> parser;
            parser.body_limit(boost::none);
            parser.header_limit(kHeaderLimit);
            beast::error_code headerError;
            if (!readHeader(c, parser, headerError)) {
                if (auto r = headerRefusal(headerError, c.buffer)) refuse(c, *r);
                return;
            }

            auto& msg = parser.get();
            HttpRequest req;
            req.method = std::string(msg.method_string());
            req.target = std::string(msg.target());
            splitTarget(req.target, req);
            for (const auto& f : msg) req.headers.push_back({std::string(f.name_string()), std::string(f.value())});
            if (auto r = framingRefusal(msg.version(), req.headers)) return refuse(c, *r);
            if (auto len = parser.content_length()) req.contentLength = *len;

            bool expectContinue = equalsIgnoreCase(req.header("Expect"), "100-continue");
            bool continueSent = false;
            req.readBody = [&](char* dst, size_t n) -> size_t {
                if (req.bodyFailed || n == 0) return 0;
                while (!parser.is_done()) {
                    if (expectContinue && !continueSent) {
                        continueSent = true;
                        http::response<http::empty_body> cont{http::status::continue_, msg.version()};
                        beast::error_code e2;
                        c.stream.expires_after(bodyIdle);
                        http::async_write(c.stream, cont, [&](beast::error_code e, size_t) { e2 = e; });
                        c.run();
                        c.stream.expires_never();
                        if (e2) {
                            req.bodyFailed = true;
                            return 0;
                        }
                    }
                    // A read takes what has come, as much as the buffer has
                    // room for: after a header that is only 512 bytes, and
                    // an upload would come in a syscall per 512 bytes.
                    if (c.buffer.capacity() < kBodyReadBytes) c.buffer.reserve(kBodyReadBytes);
                    msg.body().data = dst;
                    msg.body().size = n;
                    beast::error_code e;
                    // Each read returns with what has come, so the limit is
                    // on the time without progress.
                    c.stream.expires_after(bodyIdle);
                    http::async_read_some(c.stream, c.buffer, parser, [&](beast::error_code er, size_t) { e = er; });
                    c.run();
                    c.stream.expires_never();
                    if (e == http::error::need_buffer) e = {};
                    size_t got = n - msg.body().size;
                    if (e) {
                        req.bodyFailed = true;
                        return 0;
                    }
                    if (got > 0) return got;
                }
                return 0;
            };

            ResponseImpl res(c, msg.version(), msg.keep_alive(), msg.method() == http::verb::head);
            handler(req, res);
            if (!res.sent()) httpError(res, "internal error", 500);
            res.finishStream();
            if (!res.keepAlive() || req.bodyFailed || res.closeAfter()) {
                // The client may still be sending the body we did not read.
                if (!parser.is_done() && !req.bodyFailed && !res.failed()) lingerClose(c);
                return;
            }
            // Read what the handler left of the body, up to a bound; a
            // larger rest is cheaper to drop with the connection.
            if (!parser.is_done()) {
                if (expectContinue && !continueSent) return;
                size_t drained = 0;
                char sink[16384];
                while (!parser.is_done() && drained < (1u << 20)) {
                    size_t n = req.readBody(sink, sizeof sink);
                    if (n == 0) break;
                    drained += n;
                }
                if (!parser.is_done()) return;
            }
            c.buffer.shrink_to_fit();  // a connection waiting for its next request keeps no room for a body
        }
    }

    // Answers a request that is not to be served and ends its connection.
    void refuse(Connection& c, const Refusal& r) {
        ResponseImpl res(c, 11, false, false);
        res.setHeader("X-Frame-Options", "DENY");
        httpError(res, r.text, r.status);
        if (!res.failed()) lingerClose(c);
    }

    // Ends a connection whose client may still be sending: our side is shut
    // for sending and what comes meanwhile is read and dropped, for a short
    // while, so that the client gets to read our answer (closing on unread
    // bytes resets the connection, and the answer may go with it).
    void lingerClose(Connection& c) {
        beast::error_code ec;
        c.stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        const auto until = Clock::now() + kLinger;
        char sink[16384];
        while (!ec && !c.closing && Clock::now() < until) {
            c.stream.expires_at(until);
            c.stream.async_read_some(net::buffer(sink), [&](beast::error_code e, size_t) { ec = e; });
            c.run();
            c.stream.expires_never();
        }
    }

    // Takes a new connection in, or closes it at once when the server is
    // full and no connection is idle. Never throws: a connection that cannot
    // be set up is closed and serving goes on.
    void admit(NativeSocket fd, const tcp& protocol) {
        std::unique_ptr<Connection> c;
        try {
            c = std::make_unique<Connection>();
            c->stream.socket().assign(protocol, fd);
        } catch (...) {
            if (!c || !c->stream.socket().is_open()) closeSocket(fd);
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mu);
            if (conns.size() >= maxConnections) {
                // Connections closed to make room count until their thread
                // is done; on a busy machine that lags behind a flood, so
                // the newcomer (the page, perhaps) waits a moment for them
                // rather than being turned away.
                cv.wait_for(lock, kEvictedWait, [&] { return conns.size() < maxConnections + kEvictedMargin; });
                if (!evictIdle()) return;  // c closes its socket
            }
            // Until its first header has come it is idle, even before its
            // thread has started (which lags on a busy machine).
            c->waiting = true;
            c->since = Clock::now();
            conns.push_back(c.get());
        }
        Connection* raw = c.get();
        try {
            std::thread([this, conn = std::move(c)]() mutable { serveConnection(std::move(conn)); }).detach();
        } catch (...) {
            // The connection went with the thread that could not start.
            std::lock_guard<std::mutex> lock(mu);
            conns.remove(raw);
        }
    }

    // Under mu: closes the connection that has waited longest for a request
    // header, so that a flood of idle connections cannot shut out the page.
    // Closed connections still count until their thread is done, within a
    // small margin.
    bool evictIdle() {
        if (conns.size() >= maxConnections + kEvictedMargin) return false;
        Connection* oldest = nullptr;
        for (Connection* c : conns)
            if (c->waiting && !c->evicted && (!oldest || c->since < oldest->since)) oldest = c;
        if (!oldest) return false;
        oldest->evicted = true;
        net::post(oldest->ioc, [oldest] { oldest->close(); });
        return true;
    }

    // Takes in what waits at the listener, up to a batch. False when
    // serving cannot go on (the reason is in result).
    bool acceptWaiting() {
        for (int i = 0; i < 64; ++i) {
            NativeSocket fd = 0;
            std::string err;
            switch (acceptConnection(acceptor.native_handle(), fd, err)) {
                case AcceptOutcome::Accepted: admit(fd, protocol); break;
                case AcceptOutcome::NonePending: return true;
                case AcceptOutcome::OutOfResources:
                    // Out of descriptors for now: the connection waits in
                    // the backlog until some are free again.
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return true;
                case AcceptOutcome::Failed: result = "accept: " + err; return false;
            }
        }
        return true;
    }
};

HttpServer::HttpServer(Handler handler) : impl_(std::make_unique<Impl>()) { impl_->handler = std::move(handler); }

HttpServer::~HttpServer() {
    shutdown(std::chrono::milliseconds(0));
}

void HttpServer::setHeaderTimeout(std::chrono::milliseconds d) { impl_->headerTimeout = d; }
void HttpServer::setBodyIdleTimeout(std::chrono::milliseconds d) { impl_->bodyIdle = d; }

bool HttpServer::listen(const std::string& addr, std::string& err) {
    size_t colon = addr.rfind(':');
    if (colon == std::string::npos) {
        err = "listen tcp " + addr + ": address " + addr + ": missing port in address";
        return false;
    }
    std::string host = addr.substr(0, colon);
    std::string port = addr.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    beast::error_code ec;
    tcp::resolver resolver(impl_->acceptIoc);
    auto results = host.empty() ? resolver.resolve(tcp::v4(), "", port, tcp::resolver::passive, ec)
                                : resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
    if (ec || results.empty()) {
        err = "listen tcp " + addr + ": " + (ec ? "lookup " + host + ": " + socketErrorText(ec) : "no address");
        return false;
    }
    const tcp::endpoint ep = *results.begin();
    auto& acc = impl_->acceptor;
    const char* step = "socket";
    acc.open(ep.protocol(), ec);
    impl_->protocol = ep.protocol();
    if (!ec) keepFromChildren(acc.native_handle());
    if (!ec) {
        step = "bind";
#ifdef _WIN32
        // Nobody else may bind this port while we hold it, nor we one in use.
        acc.set_option(ExclusiveAddressUse(true), ec);
#else
        acc.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
        if (!ec) acc.bind(ep, ec);
        if (!ec) step = "listen", acc.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        beast::error_code ignored;
        acc.close(ignored);
        err = "listen tcp " + addr + ": " + step + ": " + socketErrorText(ec);
        return false;
    }
    return true;
}

std::string HttpServer::address() const {
    beast::error_code ec;
    auto ep = impl_->acceptor.local_endpoint(ec);
    if (ec) return "";
    std::string host = ep.address().to_string();
    if (ep.address().is_v6()) host = "[" + host + "]";
    return host + ":" + std::to_string(ep.port());
}

bool HttpServer::loopback() const {
    beast::error_code ec;
    auto ep = impl_->acceptor.local_endpoint(ec);
    return !ec && ep.address().is_loopback();
}

std::string HttpServer::serve() {
    beast::error_code ec;
    impl_->acceptor.native_non_blocking(true, ec);
    if (ec) return "listener: " + ec.message();
    // The listener is looked at a few times a second, so that a shutdown
    // is noticed without closing it under a waiting call.
    while (!impl_->stopping) {
        std::string err;
        int ready = waitReadable(impl_->acceptor.native_handle(), 200, err);
        if (impl_->stopping) break;
        if (ready < 0) {
            impl_->result = err;
            break;
        }
        if (ready > 0 && !impl_->acceptWaiting()) break;
    }
    impl_->acceptor.close(ec);
    return impl_->stopping ? "" : impl_->result;
}

void HttpServer::shutdown(std::chrono::milliseconds deadline) {
    if (impl_->stopping.exchange(true)) return;
    std::unique_lock<std::mutex> lock(impl_->mu);
    for (Connection* c : impl_->conns) {
        c->closing = true;
        net::post(c->ioc, [c] { c->close(); });
    }
    impl_->cv.wait_for(lock, deadline, [&] { return impl_->conns.empty(); });
}

}  // namespace kvhost
