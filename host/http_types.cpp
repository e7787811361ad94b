/*
 * Matches, decodes and searches the text parts of a request, and keeps an answer's header list.
 * Header names are compared without case on both the request and the answer side, while query keys
 * and cookie names must match exactly. The query lookup works on the raw query and decodes each
 * pair only after splitting, so an encoded & or = stays inside its key or value. The error helper
 * goes through the same header calls before it sends.
 */
#include "http_types.h"

#include <algorithm>
#include <cctype>

namespace kvhost {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 0x7F can be.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

static int hexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass, so a decoded % is not decoded again: "%2541" gives "%41". A % without two
// hex digits after it is copied as it stands and clears ok, and decoding goes on; a caller that
// passes no ok cannot tell.
std::string percentDecode(std::string_view s, bool plusIsSpace, bool* ok) {
    std::string out;
    out.reserve(s.size());
    if (ok) *ok = true;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            int h = i + 2 < s.size() ? hexVal(s[i + 1]) : -1;
            int l = i + 2 < s.size() ? hexVal(s[i + 2]) : -1;
            if (h >= 0 && l >= 0) {
                // "%41" gives 4 * 16 + 1 = 65, the letter A.
                out += char(h * 16 + l);
                i += 2;
                continue;
            }
            if (ok) *ok = false;
            out += c;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& h : headers)
        if (equalsIgnoreCase(h.name, name)) return h.value;
    return "";
}

// For "a=%zz&a=2" the first pair is dropped and the answer is "2". A key without = has an empty
// value, so the caller cannot tell it from an absent one.
std::string HttpRequest::query(std::string_view key) const {
    std::string_view q = rawQuery;
    while (!q.empty()) {
        size_t amp = q.find('&');
        std::string_view part = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        if (part.empty()) continue;
        size_t eq = part.find('=');
        bool okK = true, okV = true;
        std::string k = percentDecode(part.substr(0, eq), true, &okK);
        std::string v = eq == std::string_view::npos ? "" : percentDecode(part.substr(eq + 1), true, &okV);
        if (!okK || !okV) continue;  // a malformed pair is dropped
        if (k == key) return v;
    }
    return "";
}

// Leaves value untouched when it returns false. The value is not percent-decoded.
bool HttpRequest::cookie(std::string_view name, std::string& value) const {
    for (const auto& h : headers) {
        if (!equalsIgnoreCase(h.name, "Cookie")) continue;
        std::string_view line = h.value;
        while (!line.empty()) {
            size_t semi = line.find(';');
            std::string_view part = line.substr(0, semi);
            line = semi == std::string_view::npos ? std::string_view() : line.substr(semi + 1);
            while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
            while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
            size_t eq = part.find('=');
            if (eq == std::string_view::npos) continue;
            if (part.substr(0, eq) != name) continue;
            std::string_view v = part.substr(eq + 1);
            // One pair of surrounding quotes is removed; the size check keeps a lone quote from
            // counting as both ends.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            value = std::string(v);
            return true;
        }
    }
    return false;
}

// A broken connection also ends the loop, with the bytes read so far returned, so bodyFailed must
// be checked to tell a short body from a whole one.
std::string HttpRequest::readAll(size_t limit) {
    std::string out;
    char buf[16384];
    while (out.size() < limit && readBody) {
        size_t want = std::min(sizeof buf, limit - out.size());
        size_t n = readBody(buf, want);
        if (n == 0) break;
        out.append(buf, n);
    }
    return out;
}

// Replaces the first match in place and keeps the name's earlier spelling.
void HttpResponse::setHeader(std::string name, std::string value) {
    for (auto& h : headers_)
        if (equalsIgnoreCase(h.name, name)) {
            h.value = std::move(value);
            return;
        }
    headers_.push_back({std::move(name), std::move(value)});
}

void HttpResponse::delHeader(std::string_view name) {
    // The index advances only when nothing was erased, since erasing moves the next header into
    // the same position.
    for (size_t i = 0; i < headers_.size();)
        if (equalsIgnoreCase(headers_[i].name, name)) headers_.erase(headers_.begin() + long(i));
        else ++i;
}

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers_)
        if (equalsIgnoreCase(h.name, name)) return h.value;
    return "";
}

void httpError(HttpResponse& res, std::string_view text, int status) {
    // A length set earlier for another body would not fit this text.
    res.delHeader("Content-Length");
    res.setHeader("Content-Type", "text/plain; charset=utf-8");
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.send(status, std::string(text) + "\n");
}

}  // namespace kvhost
