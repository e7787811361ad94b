#include "json_response.h"

#include "common/json.h"
#include "gzip.h"
#include "log.h"
#include "spare_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace kvhost {

namespace {
constexpr size_t kGzipAbove = 2048;
// The answer never leaves the machine: on the loopback link its bytes cost
// next to nothing, and what the page waits for is the host's compression and
// its own inflation. Level 1 costs the least of the two together (bench/host/
// host_path measures levels 1 to 5).
constexpr int kGzipLevel = 1;
// Compressing beside the request's own work (reading the decoder's text, the
// summary) slows that work down by about as much as it saves: an answer's
// pieces are held, up to this much text, until a record is appended (they
// are compressed while it is written) or the answer is complete.
constexpr size_t kHeldBytes = 2u << 20;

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

namespace {

// Answers under way at once; past a quarter of the cores, each is written
// and compressed whole on its request's own thread.
std::atomic<unsigned> answersAtOnce{0};

unsigned fewAnswers() {
    static const unsigned few = std::max(1u, std::thread::hardware_concurrency() / 4);
    return few;
}

}  // namespace

JsonAnswer::JsonAnswer(const HttpRequest& req)
    : req_(&req),
      gzip_(req.header("Accept-Encoding").find("gzip") != std::string::npos),
      whole_(++answersAtOnce > fewAnswers()) {}

JsonAnswer::~JsonAnswer() { --answersAtOnce; }

void JsonAnswer::spill(std::string_view more) {
    if (!pieces_) {
        // With no spare thread idle the machine is busy: the answer is then
        // compressed whole at the end, the cheaper way.
        if (whole_ || !spareThreadIdle()) {
            whole_ = true;
            text_ += more;
            return;
        }
        pieces_.emplace(kGzipLevel, kHeldBytes);
    }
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

// A field large enough to be written beside the request's thread.
bool worthASpare(const kv::Value& v) {
    if (const kv::List* l = v.list()) return l->size() >= 32;
    if (const kv::Record* r = v.record()) return r->size() >= 4;
    return false;
}

// The fields of a record as JSON, each in a text of its own: the larger
// ones on idle spare threads, the others here meanwhile; handed is called
// once the larger ones have been handed on.
class FieldTexts {
public:
    FieldTexts(const kv::Record& r, const std::function<void()>& handed) : texts_(r.size()), errors_(r.size()) {
        try {
            writeAll(r, handed);
        } catch (...) {
            jobs_.wait();
            throw;
        }
        jobs_.wait();
        for (auto& e : errors_)
            if (e) std::rethrow_exception(e);
    }
    FieldTexts(const FieldTexts&) = delete;
    FieldTexts& operator=(const FieldTexts&) = delete;

    std::string& text(size_t i) { return texts_[i]; }

private:
    void writeAll(const kv::Record& r, const std::function<void()>& handed) {
        std::vector<char> aside(r.size(), 0);
        size_t i = 0;
        for (const auto& field : r) {
            const kv::Value& v = field.second;
            if (worthASpare(v)) {
                jobs_.started();
                aside[i] = trySpareThread([this, i, &v] {
                    write(i, v);
                    jobs_.finished();
                });
                if (!aside[i]) jobs_.finished();
            }
            ++i;
        }
        handed();
        i = 0;
        for (const auto& field : r) {
            if (!aside[i]) write(i, field.second);
            ++i;
        }
    }

    void write(size_t i, const kv::Value& v) {
        try {
            kv::appendJSON(texts_[i], v);
        } catch (...) {
            errors_[i] = std::current_exception();
        }
    }

    std::vector<std::string> texts_;
    std::vector<std::exception_ptr> errors_;
    JobsDone jobs_;
};

}  // namespace

void JsonAnswer::append(const kv::Record& r) {
    if (!gzip_ || whole_) {
        kv::appendJSON(text_, r);
        return;
    }
    // What is held of the answer so far (the decoder's text) is compressed
    // on the spare threads left while this record is written: by then the
    // request's own work no longer runs beside it.
    FieldTexts fields(r, [this] {
        if (pieces_) pieces_->compressHeld();
    });
    text_ += '{';
    size_t i = 0;
    for (const auto& field : r) {
        if (i) text_ += ',';
        kv::appendString(text_, field.first);
        text_ += ':';
        std::string& written = fields.text(i);
        append(written);
        std::string().swap(written);
        ++i;
    }
    append("}");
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
