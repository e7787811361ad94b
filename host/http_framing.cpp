#include "http_framing.h"

#include <string_view>

namespace kvhost {

namespace {

std::string_view trimOWS(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The transfer codings of every Transfer-Encoding line, in order, as one
// list; empty items (", ,") do not count.
std::vector<std::string_view> transferCodings(const std::vector<Header>& headers) {
    std::vector<std::string_view> codings;
    for (const Header& h : headers) {
        if (!equalsIgnoreCase(h.name, "Transfer-Encoding")) continue;
        std::string_view v = h.value;
        for (size_t at = 0; at <= v.size();) {
            size_t comma = v.find(',', at);
            std::string_view item = trimOWS(v.substr(at, comma == std::string_view::npos ? v.npos : comma - at));
            if (!item.empty()) codings.push_back(item);
            if (comma == std::string_view::npos) break;
            at = comma + 1;
        }
    }
    return codings;
}

bool hasField(const std::vector<Header>& headers, std::string_view name) {
    for (const Header& h : headers)
        if (equalsIgnoreCase(h.name, name)) return true;
    return false;
}

}  // namespace

std::optional<Refusal> framingRefusal(unsigned version, const std::vector<Header>& headers) {
    // Only a body in chunks, and nothing else, has a length we can be sure
    // of; any other coding would leave its bytes to be read as the next
    // request. A Transfer-Encoding from an HTTP/1.0 client was put there
    // by something that did not frame the body by it.
    if (hasField(headers, "Transfer-Encoding")) {
        std::vector<std::string_view> codings = transferCodings(headers);
        if (version < 11 || codings.size() != 1 || !equalsIgnoreCase(codings[0], "chunked"))
            return Refusal{400, "bad request: unsupported Transfer-Encoding"};
        if (hasField(headers, "Content-Length"))
            return Refusal{400, "bad request: both Content-Length and Transfer-Encoding"};
    }
    size_t hosts = 0;
    for (const Header& h : headers)
        if (equalsIgnoreCase(h.name, "Host")) ++hosts;
    if (hosts > 1) return Refusal{400, "bad request: more than one Host"};
    if (hosts == 0 && version >= 11) return Refusal{400, "bad request: missing Host"};
    return std::nullopt;
}

}  // namespace kvhost
