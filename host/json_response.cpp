#include "json_response.h"

#include "engine/json.h"
#include "gzip.h"
#include "log.h"
#include "spare_threads.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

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

namespace {

// A field large enough to be written on a thread of its own.
bool worthAThread(const kv::Value& v) {
    if (const kv::List* l = v.list()) return l->size() >= 32;
    if (const kv::Record* r = v.record()) return r->size() >= 4;
    return false;
}

// Fields of a record written beside the request's thread, each into its own text.
class FieldsAside {
public:
    explicit FieldsAside(const kv::Record& r) : texts_(r.size()), errors_(r.size()), threads_(r.size()) {
        size_t i = 0;
        for (const auto& field : r) {
            const kv::Value& v = field.second;
            if (worthAThread(v) && takeSpareThread()) {
                try {
                    threads_[i] = std::thread([this, i, &v] {
                        try {
                            kv::appendJSON(texts_[i], v);
                        } catch (...) {
                            errors_[i] = std::current_exception();
                        }
                        giveBackSpareThreads(1);
                    });
                } catch (const std::system_error&) {
                    giveBackSpareThreads(1);
                }
            }
            ++i;
        }
    }
    ~FieldsAside() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    FieldsAside(const FieldsAside&) = delete;
    FieldsAside& operator=(const FieldsAside&) = delete;

    // The text of field i once written, or nullptr when it is not written aside.
    std::string* text(size_t i) {
        if (!threads_[i].joinable()) return nullptr;
        threads_[i].join();
        if (errors_[i]) std::rethrow_exception(errors_[i]);
        return &texts_[i];
    }

private:
    std::vector<std::string> texts_;
    std::vector<std::exception_ptr> errors_;
    std::vector<std::thread> threads_;
};

}  // namespace

void JsonAnswer::append(const kv::Record& r) {
    auto handOn = [&] {
        if (gzip_ && text_.size() >= GzipPieces::kPieceBytes) spill();
    };
    FieldsAside aside(r);
    text_ += '{';
    size_t i = 0;
    for (const auto& [k, v] : r) {
        if (i) text_ += ',';
        kv::appendString(text_, k);
        text_ += ':';
        if (std::string* written = aside.text(i)) {
            append(*written);
            std::string().swap(*written);
        } else if (const kv::List* items = v.list()) {
            text_ += '[';
            for (size_t j = 0; j < items->size(); ++j) {
                if (j) text_ += ',';
                kv::appendJSON(text_, (*items)[j]);
                handOn();
            }
            text_ += ']';
        } else {
            kv::appendJSON(text_, v);
        }
        handOn();
        ++i;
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
