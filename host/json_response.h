// The JSON answers shared by every API route.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api_error.h"
#include "common/value.h"
#include "gzip_pieces.h"
#include "http_types.h"

namespace kvhost {

// value as JSON plus a line feed; gzip (level 1) when the client accepts it
// and the body is longer than 2048 bytes.
void writeJSON(HttpResponse& res, const HttpRequest& req, int status, const kv::Value& value);
// The same for a body already written as JSON (the line feed is added here).
void writeJSONText(HttpResponse& res, const HttpRequest& req, int status, std::string body);
// A JSON answer written in parts, sent as writeJSONText would send the whole.
// When the client accepts gzip and the host is not busy with other answers,
// what is written is cut into pieces as it comes and, while a record is
// appended and once the answer is complete, the pieces are compressed side
// by side on spare threads; a very
// large answer's pieces are compressed as they come, so that its text is
// never held whole. A busy host compresses each answer whole at its end,
// which costs less in all.
class JsonAnswer {
public:
    explicit JsonAnswer(const HttpRequest& req);
    ~JsonAnswer();
    JsonAnswer(const JsonAnswer&) = delete;
    JsonAnswer& operator=(const JsonAnswer&) = delete;
    void append(std::string_view json);
    // r as JSON, its larger fields written side by side and handed on in
    // order; the pieces held until now are compressed meanwhile.
    void append(const kv::Record& r);
    void send(HttpResponse& res, int status);

private:
    void spill(std::string_view more = {});

    const HttpRequest* req_;
    const bool gzip_;
    bool whole_;  // compressed at the end, in one go
    std::string text_;
    std::optional<GzipPieces> pieces_;
};

// {detail} with the error's status; logged as "api error %d: %s".
void writeErr(HttpResponse& res, const HttpRequest& req, const ApiError& err);

}  // namespace kvhost
