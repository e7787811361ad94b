/*
 * Performs one HTTPS GET per call, blocking the caller while a coroutine runs on an event loop
 * made for that call. The address and trust store are settled first; then the exchange looks up
 * the host, connects, does the TLS handshake, sends the request and reads the answer, passing body
 * pieces to the sink as they arrive. A timer on the same loop cuts off whichever step is pending
 * at the deadline. All outcomes land in one result: failures up to the answer's header in error,
 * later ones in bodyError.
 */
#include "https_client.h"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "tls_roots.h"
#include "web_address.h"

namespace kvhost {

namespace {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Makes each awaited operation return its error code as a value instead of throwing, so that every
// step can name itself in the message.
constexpr auto kTok = net::as_tuple(net::use_awaitable);
constexpr size_t kChunk = 64 * 1024;

bool isIpLiteral(const std::string& host) {
    boost::system::error_code ec;
    net::ip::make_address(host, ec);
    return !ec;
}

// Holds references only: what they refer to must live until the event loop has finished, which
// get() ensures by running the loop in its own frame.
struct Exchange {
    const WebAddress& addr;
    const std::vector<Header>& headers;
    uint64_t maxBody;
    const BodySink& sink;
    HttpsResult& r;
    bool timedOut = false;

    // A step cut off by the watchdog ends with a mere cancellation code, so the flag supplies the
    // real cause.
    std::string why(const std::string& step, const boost::system::error_code& ec) const {
        return step + ": " + (timedOut ? std::string("time limit reached") : ec.message());
    }

    // The deadline is one point in time for all steps together, so a slow lookup leaves less time
    // for the body.
    net::awaitable<void> run(ssl::context& ctx, std::chrono::steady_clock::time_point deadline) {
        auto ex = co_await net::this_coro::executor;
        tcp::resolver resolver(ex);
        beast::ssl_stream<beast::tcp_stream> stream(ex, ctx);
        net::steady_timer watchdog(ex);
        watchdog.expires_at(deadline);
        watchdog.async_wait([this, &resolver, &stream](boost::system::error_code ec) {
            if (ec) return;  // cancelled: the exchange ended in time
            timedOut = true;
            // The timer does not know which step is pending, so it stops both the lookup and the
            // socket.
            resolver.cancel();
            beast::get_lowest_layer(stream).cancel();
            beast::get_lowest_layer(stream).socket().close(ec);
        });
        // Ends the timer's wait on every way out of the coroutine; otherwise ioc.run() would go on
        // until the deadline even after a quick answer.
        struct StopWatchdog {
            net::steady_timer& t;
            ~StopWatchdog() { t.cancel(); }
        } stopWatchdog{watchdog};

        auto [rec, results] = co_await resolver.async_resolve(addr.host, addr.portOrDefault(), kTok);
        if (rec) {
            r.error = why("lookup " + addr.host, rec);
            co_return;
        }
        auto [cec, ep] = co_await beast::get_lowest_layer(stream).async_connect(results, kTok);
        if (cec) {
            r.error = why("connect", cec);
            co_return;
        }
        // The server name extension carries host names, not IP addresses. It has to be set before
        // the handshake, whose first message contains it.
        if (!isIpLiteral(addr.host) && !SSL_set_tlsext_host_name(stream.native_handle(), addr.host.c_str())) {
            r.error = "tls: cannot set the server name";
            co_return;
        }
        // Checks the certificate against the host as well; a valid chain alone would accept a
        // certificate issued for another name.
        stream.set_verify_callback(ssl::host_name_verification(addr.host));
        auto [hec] = co_await stream.async_handshake(ssl::stream_base::client, kTok);
        if (hec) {
            r.error = why("tls handshake", hec);
            co_return;
        }

        http::request<http::empty_body> req{http::verb::get, addr.target, 11};
        // An IPv6 address needs brackets to keep its colons apart from the port's: host ::1 with
        // port 8443 becomes [::1]:8443.
        std::string hostHeader = addr.host.find(':') != std::string::npos ? "[" + addr.host + "]" : addr.host;
        if (!addr.port.empty()) hostHeader += ":" + addr.port;
        req.set(http::field::host, hostHeader);
        // set() replaces, so of two headers with the same name the last wins, and a caller's Host
        // would override the one above.
        for (const auto& h : headers) req.set(h.name, h.value);
        auto [wec, wn] = co_await http::async_write(stream, req, kTok);
        if (wec) {
            r.error = why("send request", wec);
            co_return;
        }

        beast::flat_buffer buf;
        http::response_parser<http::buffer_body> parser;
        // Beast's own default limit would fail a large body; the loop below enforces maxBody
        // instead.
        parser.body_limit(boost::none);
        auto [hdec, hdn] = co_await http::async_read_header(stream, buf, parser, kTok);
        if (hdec) {
            r.error = why("read answer", hdec);
            co_return;
        }
        r.status = int(parser.get().result_int());
        std::vector<char> chunk(kChunk);
        while (r.status == 200 && !parser.is_done() && r.bodyBytes < maxBody) {
            // With maxBody 100000 and full reads, the first asks for 65536 bytes and the second
            // for 34464. Reaching maxBody ends the loop without an error.
            size_t want = size_t(std::min<uint64_t>(chunk.size(), maxBody - r.bodyBytes));
            parser.get().body().data = chunk.data();
            parser.get().body().size = want;
            auto [bec, bn] = co_await http::async_read(stream, buf, parser, kTok);
            // need_buffer only says that the chunk is full, which is the normal end of a read
            // here.
            if (bec == http::error::need_buffer) bec = {};
            // The parser lowers size to the space still free, so the difference is what arrived.
            // Those bytes go to the sink before bec is looked at, so data received ahead of a
            // failure is not lost.
            size_t got = want - parser.get().body().size;
            if (got > 0) {
                r.bodyBytes += got;
                std::string e = sink(chunk.data(), got);
                if (!e.empty()) {
                    r.bodyError = e;
                    co_return;
                }
            }
            if (bec) {
                r.bodyError = why("read body", bec);
                co_return;
            }
        }
        // The connection is dropped here, also with body bytes left unread.
    }
};

}  // namespace

HttpsClient::HttpsClient(std::chrono::milliseconds limit, std::string extraCaFile)
    : limit_(limit), extraCa_(std::move(extraCaFile)) {}

HttpsResult HttpsClient::get(const std::string& url, const std::vector<Header>& headers, uint64_t maxBody,
                             const BodySink& sink) const {
    HttpsResult r;
    WebAddress addr;
    if (!parseWebAddress(url, addr)) {
        r.error = "bad address " + url;
        return r;
    }
    if (addr.scheme != "https") {
        r.error = "unsupported scheme " + addr.scheme + " in " + url;
        return r;
    }
    try {
        ssl::context ctx(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
        std::string rootsErr;
        bool roots = loadSystemRoots(ctx.native_handle(), rootsErr);
        // The extra file is added to the same context as the system roots. With it, missing system
        // roots are tolerated; without it they end the call.
        if (!extraCa_.empty()) {
            boost::system::error_code ec;
            ctx.load_verify_file(extraCa_, ec);
            if (ec) {
                r.error = "extra CA file " + extraCa_ + ": " + ec.message();
                return r;
            }
        } else if (!roots) {
            r.error = "tls: " + rootsErr;
            return r;
        }
        ctx.set_verify_mode(ssl::verify_peer);

        net::io_context ioc;
        Exchange x{addr, headers, maxBody, sink, r};
        std::exception_ptr failure;
        // The completion handler keeps an exception from the coroutine, for example one thrown by
        // the sink, so that it can be rethrown once the loop has ended.
        net::co_spawn(ioc, x.run(ctx, std::chrono::steady_clock::now() + limit_),
                      [&failure](std::exception_ptr e) { failure = e; });
        ioc.run();
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // A known status means the answer had begun, so the exception then counts as a body
        // failure, unless one is already recorded.
        if (r.error.empty() && r.status == 0)
            r.error = std::string("https: ") + e.what();
        else if (r.bodyError.empty())
            r.bodyError = std::string("https: ") + e.what();
    }
    return r;
}

}  // namespace kvhost
