// The request and response seen by the route handlers, independent of the
// HTTP library underneath.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvhost {

struct Header {
    std::string name;
    std::string value;
};

bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string percentDecode(std::string_view s, bool plusIsSpace, bool* ok = nullptr);

struct HttpRequest {
    std::string method;
    std::string target;    // as sent
    std::string path;      // decoded path
    std::string rawPath;   // path as sent
    std::string rawQuery;  // after '?'
    std::vector<Header> headers;
    // The body's length as its header gives it; none for a body in chunks
    // and for none at all.
    std::optional<uint64_t> contentLength;

    // First value of a header (name compared without case), "" when absent.
    std::string header(std::string_view name) const;
    // First value of a query parameter, "" when absent.
    std::string query(std::string_view key) const;
    // First cookie of that name; false when there is none.
    bool cookie(std::string_view name, std::string& value) const;

    // Reads up to n body bytes into dst; 0 at the end of the body.
    // A broken or cut connection sets bodyFailed and returns 0.
    std::function<size_t(char* dst, size_t n)> readBody;
    bool bodyFailed = false;
    // Reads the body whole, at most limit bytes (the rest is left unread).
    std::string readAll(size_t limit);
};

class HttpResponse {
public:
    virtual ~HttpResponse() = default;

    // Headers set before send()/startStream() go out with the answer.
    void setHeader(std::string name, std::string value);
    void delHeader(std::string_view name);
    const std::vector<Header>& headers() const { return headers_; }
    std::string header(std::string_view name) const;

    // A complete answer.
    virtual void send(int status, std::string body) = 0;
    // A streamed answer: the status and headers go out now, the body
    // follows in chunks. Both return false once the client is gone.
    virtual bool startStream(int status) = 0;
    virtual bool writeChunk(std::string_view data) = 0;
    // Waits up to d. True when the time passed with the client still
    // connected; false when the client went away or the server is closing.
    virtual bool waitConnected(std::chrono::milliseconds d) = 0;
    virtual bool sent() const = 0;

protected:
    std::vector<Header> headers_;
};

// Plain-text error answer: text and a line feed, as text/plain.
void httpError(HttpResponse& res, std::string_view text, int status);

}  // namespace kvhost
