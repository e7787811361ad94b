#include "json_response.h"

#include "engine/json.h"
#include "gzip.h"
#include "log.h"

namespace kvhost {

namespace {
constexpr size_t kGzipAbove = 2048;
constexpr int kGzipLevel = 5;

void sendText(HttpResponse& res, bool gzip, int status, std::string body) {
    body += '\n';
    res.setHeader("Content-Type", "application/json");
    if (gzip && body.size() > kGzipAbove) {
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

}  // namespace

void writeJSON(HttpResponse& res, const HttpRequest& req, int status, const kv::Value& value) {
    std::string body;
    kv::appendJSON(body, value);
    writeJSONText(res, req, status, std::move(body));
}

void writeJSONText(HttpResponse& res, const HttpRequest& req, int status, std::string body) {
    sendText(res, req.header("Accept-Encoding").find("gzip") != std::string::npos, status, std::move(body));
}

JsonAnswer::JsonAnswer(const HttpRequest& req)
    : req_(&req), gzip_(req.header("Accept-Encoding").find("gzip") != std::string::npos) {}

void JsonAnswer::spill(std::string_view more) {
    if (!pieces_) pieces_.emplace(kGzipLevel);
    pieces_->append(text_);
    text_.clear();
    pieces_->append(more);
}

void JsonAnswer::append(std::string_view json) {
    if (gzip_ && (pieces_ || text_.size() + json.size() >= GzipPieces::kPieceBytes))
        spill(json);
    else
        text_ += json;
}

void JsonAnswer::append(const kv::Record& r) {
    auto handOn = [&] {
        if (gzip_ && text_.size() >= GzipPieces::kPieceBytes) spill();
    };
    text_ += '{';
    bool firstField = true;
    for (const auto& [k, v] : r) {
        if (!firstField) text_ += ',';
        firstField = false;
        kv::appendString(text_, k);
        text_ += ':';
        if (const kv::List* items = v.list()) {
            text_ += '[';
            for (size_t i = 0; i < items->size(); ++i) {
                if (i) text_ += ',';
                kv::appendJSON(text_, (*items)[i]);
                handOn();
            }
            text_ += ']';
        } else {
            kv::appendJSON(text_, v);
        }
        handOn();
    }
    text_ += '}';
}

void JsonAnswer::send(HttpResponse& res, int status) {
    if (!pieces_) return sendText(res, gzip_, status, std::move(text_));
    text_ += '\n';
    spill();
    std::string gz;
    const bool ok = pieces_->finish(gz);
    pieces_.reset();
    if (!ok) return writeErr(res, *req_, ApiError{500, "Вътрешна грешка: отговорът не можа да бъде компресиран."});
    res.setHeader("Content-Type", "application/json");
    res.setHeader("Content-Encoding", "gzip");
    res.send(status, std::move(gz));
}

void writeErr(HttpResponse& res, const HttpRequest& req, const ApiError& err) {
    logLine("api error " + std::to_string(err.code) + ": " + err.msg);
    writeJSON(res, req, err.code, kv::Value(kv::Record{{"detail", err.msg}}));
}

}  // namespace kvhost
