// Web addresses as the updater uses them: scheme, host, port and the
// request target, and query components escaped for them.
#pragma once

#include <string>
#include <string_view>

namespace kvhost {

struct WebAddress {
    std::string scheme;  // lower case
    std::string host;    // lower case; an IPv6 literal without its brackets
    std::string port;    // as written; "" when the address names none
    std::string target;  // path and query, "/" at least; the fragment is dropped
    // The port to connect to: the written one, else the scheme's own.
    std::string portOrDefault() const;
};

// False for anything but scheme://host[:port][/path][?query][#fragment]
// with a non-empty host; user information in the address is refused.
bool parseWebAddress(std::string_view text, WebAddress& out);

// A query component: unreserved characters stay, a space becomes "+",
// every other byte "%XX".
std::string queryEscape(std::string_view s);

}  // namespace kvhost
