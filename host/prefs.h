// Keeps a copy of the page's local storage in prefs.json, so settings
// survive across the browser profiles the page may be shown in. The file is
// read once, at start; after that the copy in memory is what was last saved.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "http_types.h"

namespace kvhost {

class Prefs {
public:
    // An empty path: there is no data folder, and nothing is kept.
    explicit Prefs(std::string path);

    bool kept() const { return !path_.empty(); }
    std::map<std::string, std::string> load() const;
    // The script that copies the stored values into local storage, or that
    // tells the page its settings are not kept.
    std::string script() const;
    // POST /api/prefs
    void handle(HttpRequest& req, HttpResponse& res);

private:
    mutable std::mutex mu_;
    std::string path_;
    std::map<std::string, std::string> stored_;
};

}  // namespace kvhost
