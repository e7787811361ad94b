// A small HTTPS client for the updater: GET only, TLS 1.2 or later with the
// peer's certificate checked against the system's trust store (plus one
// extra CA file when one is given) and its name against the host. Redirects
// are not followed. Every exchange, body included, ends at a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "http_types.h"

namespace kvhost {

// Receives the body in pieces; a non-empty answer is an error that ends the
// download.
using BodySink = std::function<std::string(const char* data, size_t n)>;

struct HttpsResult {
    std::string error;       // transport failure before an answer: no status
    int status = 0;          // the answer's status
    std::string bodyError;   // the body broke off, or the sink failed
    uint64_t bodyBytes = 0;  // bytes handed to the sink
};

class HttpsClient {
public:
    HttpsClient(std::chrono::milliseconds limit, std::string extraCaFile);

    // GET url with the headers. For an answer with status 200, at most
    // maxBody bytes of the body are read and handed to sink; the rest, and
    // the body of any other answer, is left unread.
    HttpsResult get(const std::string& url, const std::vector<Header>& headers, uint64_t maxBody,
                    const BodySink& sink) const;

private:
    std::chrono::milliseconds limit_;
    std::string extraCa_;
};

}  // namespace kvhost
