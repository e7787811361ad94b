#include "prefs.h"

#include "engine/json.h"
#include "log.h"
#include "platform.h"

namespace kvhost {

namespace {

constexpr size_t kMaxBody = 4 * 1024 * 1024;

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

std::map<std::string, std::string> Prefs::load() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::string text;
    std::map<std::string, std::string> m;
    if (!readFile(path_, text)) return m;
    if (!decodeTexts(text, m)) m.clear();
    return m;
}

std::string Prefs::script() const {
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
    std::string data = kv::toJSON(toValue(m));
    std::string err;
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::string tmp = path_ + ".tmp";
        if (writePrivateFile(tmp, data, err) && renameOver(tmp, path_, err)) err.clear();
        else if (err.empty()) err = "unknown error";
    }
    if (!err.empty()) {
        logLine("prefs: save failed: " + err);
        return httpError(res, "save failed", 500);
    }
    res.send(204, "");
}

}  // namespace kvhost
