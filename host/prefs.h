// Keeps a copy of the page's local storage in prefs.json, so settings
// survive across the browser profiles the page may be shown in.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "http_types.h"

namespace kvhost {

class Prefs {
public:
    explicit Prefs(std::string path) : path_(std::move(path)) {}

    std::map<std::string, std::string> load() const;
    // The script that copies the stored values into local storage.
    std::string script() const;
    // POST /api/prefs
    void handle(HttpRequest& req, HttpResponse& res);

private:
    mutable std::mutex mu_;
    std::string path_;
};

}  // namespace kvhost
