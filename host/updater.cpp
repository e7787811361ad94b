#include "updater.h"

#include "json_response.h"

namespace kvhost {

Updater::Updater(UpdaterSettings s) : s_(std::move(s)) {}

bool Updater::enabled() const { return s_.version != "dev" && !s_.endpoint.empty(); }

void Updater::loop() {
    if (!enabled()) return;
}

void Updater::installOnExit() {}

void Updater::handle(HttpRequest& req, HttpResponse& res) {
    kv::Record st;
    {
        std::lock_guard<std::mutex> lock(mu_);
        st.set("version", s_.version);
        st.set("latest", latest_);
        st.set("ready", readyVer_);
        st.set("checking", checking_);
        st.set("error", lastErr_);
        st.set("enabled", enabled());
    }
    writeJSON(res, req, 200, kv::Value(std::move(st)));
}

}  // namespace kvhost
