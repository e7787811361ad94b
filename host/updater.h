// Background updates. This build has no update endpoint configured, so
// updates are disabled: the status says so and no request is ever made.
#pragma once

#include <mutex>
#include <string>

#include "http_types.h"

namespace kvhost {

struct UpdaterSettings {
    std::string dataDir;
    std::string version;
    std::string endpoint;  // https base address; empty: updates disabled
};

class Updater {
public:
    explicit Updater(UpdaterSettings s);
    bool enabled() const;
    void loop();
    void installOnExit();
    // /api/update: the status record (a POST first runs a check).
    void handle(HttpRequest& req, HttpResponse& res);

private:
    UpdaterSettings s_;
    mutable std::mutex mu_;
    std::string latest_, readyVer_, lastErr_;
    bool checking_ = false;
};

}  // namespace kvhost
