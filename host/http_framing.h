// What HTTP/1.1 asks of a request before its body is touched, beyond what
// the parser itself checks: a body length that cannot be read two ways and
// exactly one Host. A request that fails is answered and its connection
// closed, so that no byte of it can pass for the next request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http_types.h"

namespace kvhost {

struct Refusal {
    int status;
    std::string text;  // plain text for the answer's body
};

// version is 10 for HTTP/1.0, 11 for HTTP/1.1.
std::optional<Refusal> framingRefusal(unsigned version, const std::vector<Header>& headers);

}  // namespace kvhost
