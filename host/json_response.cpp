#include "json_response.h"

#include "engine/json.h"
#include "gzip.h"
#include "log.h"

namespace kvhost {

namespace {
constexpr size_t kGzipAbove = 2048;
constexpr int kGzipLevel = 5;
}  // namespace

void writeJSON(HttpResponse& res, const HttpRequest& req, int status, const kv::Value& value) {
    std::string body;
    kv::appendJSON(body, value);
    writeJSONText(res, req, status, std::move(body));
}

void writeJSONText(HttpResponse& res, const HttpRequest& req, int status, std::string body) {
    body += '\n';
    res.setHeader("Content-Type", "application/json");
    if (req.header("Accept-Encoding").find("gzip") != std::string::npos && body.size() > kGzipAbove) {
        std::string gz;
        if (gzipCompress(body, kGzipLevel, gz)) {
            std::string().swap(body);
            res.setHeader("Content-Encoding", "gzip");
            res.send(status, std::move(gz));
            return;
        }
    }
    res.send(status, std::move(body));
}

void writeErr(HttpResponse& res, const HttpRequest& req, const ApiError& err) {
    logLine("api error " + std::to_string(err.code) + ": " + err.msg);
    writeJSON(res, req, err.code, kv::Value(kv::Record{{"detail", err.msg}}));
}

}  // namespace kvhost
