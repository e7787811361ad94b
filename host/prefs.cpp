#include "prefs.h"

#include "common/json.h"
#include "log.h"
#include "platform.h"

namespace kvhost {

namespace {

constexpr size_t kMaxBody = 4 * 1024 * 1024;
// The most the file may hold: a larger one, or one that is no regular file,
// is not read at all. Saves stay within it too.
constexpr size_t kMaxFile = 1024 * 1024;

kv::Value toValue(const std::map<std::string, std::string>& m) {
    kv::Record r;
    r.reserve(m.size());
    for (const auto& [k, v] : m) r.set(k, v);
    return kv::Value(std::move(r));
}

// A JSON object whose members are all texts.
bool decodeTexts(std::string_view text, std::map<std::string, std::string>& out) {
    kv::Value v;
    if (!kv::parseJSON(text, v) || !v.isRecord()) return false;
    for (const auto& [k, e] : v.asRecord()) {
        if (!e.isString()) return false;
        out[k] = e.asString();
    }
    return true;
}

}  // namespace

Prefs::Prefs(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    std::string text, err;
    if (!readSmallFile(path_, kMaxFile, text, err)) {
        if (!err.empty()) logLine("prefs: " + err + "; starting with the defaults");
        return;
    }
    if (!decodeTexts(text, stored_)) {
        stored_.clear();
        logLine("prefs: " + path_ + " is not a JSON object of texts; starting with the defaults");
    }
}

std::map<std::string, std::string> Prefs::load() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stored_;
}

std::string Prefs::script() const {
    if (!kept()) return "<script>window.kvPrefsNotKept=true</script>";
    kv::JsonWriteOptions opt;
    opt.escapeHTML = true;
    return "<script>(function(p){try{for(var k in p)localStorage.setItem(k,p[k])}catch(e){}})(" +
           kv::toJSON(toValue(load()), opt) + ")</script>";
}

void Prefs::handle(HttpRequest& req, HttpResponse& res) {
    if (req.method != "POST") return httpError(res, "method", 405);
    std::string body = req.readAll(kMaxBody);
    std::map<std::string, std::string> m;
    if (req.bodyFailed || !decodeTexts(body, m)) return httpError(res, "bad prefs", 400);
    if (!kept()) return httpError(res, "not kept", 503);
    std::string data = kv::toJSON(toValue(m));
    if (data.size() > kMaxFile) {
        logLine("prefs: not saved: " + std::to_string(data.size()) + " bytes, more than the file may hold");
        return httpError(res, "prefs too large", 413);
    }
    std::string err;
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::string tmp = path_ + ".tmp";
        if (writePrivateFile(tmp, data, err) && renameOver(tmp, path_, err)) {
            err.clear();
            stored_ = std::move(m);
        } else if (err.empty()) {
            err = "unknown error";
        }
    }
    if (!err.empty()) {
        logLine("prefs: save failed: " + err);
        return httpError(res, "save failed", 500);
    }
    res.send(204, "");
}

}  // namespace kvhost
