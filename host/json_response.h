// The JSON answers shared by every API route.
#pragma once

#include <string>

#include "api_error.h"
#include "engine/value.h"
#include "http_types.h"

namespace kvhost {

// value as JSON plus a line feed; gzip (level 5) when the client accepts it
// and the body is longer than 2048 bytes.
void writeJSON(HttpResponse& res, const HttpRequest& req, int status, const kv::Value& value);
// The same for a body already written as JSON (the line feed is added here).
void writeJSONText(HttpResponse& res, const HttpRequest& req, int status, std::string body);
// {detail} with the error's status; logged as "api error %d: %s".
void writeErr(HttpResponse& res, const HttpRequest& req, const ApiError& err);

}  // namespace kvhost
