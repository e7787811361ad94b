/*
 * Parses a multipart/form-data body that arrives in pieces of any size. readMultipart takes the
 * boundary from the Content-Type header and feeds the body to a MultipartParser, whose feed method
 * appends each piece to pending_ and runs a state machine over it: find a delimiter, read the
 * part's headers, pass on its body. What cannot be decided yet stays in pending_ for the next
 * call. File parts end up in onFile or the files list, while other values are only counted. The
 * parser holds references to the limits and the list, so both must outlive it.
 */
#include "multipart.h"

#include <algorithm>
#include <cctype>

namespace kvhost {

namespace {

constexpr size_t kMaxHeaderBlock = 16 * 1024;
constexpr size_t kMaxBoundaryBlanks = 64;

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, so bytes from 0x80 up need the
    // cast.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Parameters of a header value such as: form-data; name="file"; filename="a.ddd"
// Returns the lower-cased value type; params keys are lower-cased.
std::string parseParams(std::string_view v, std::vector<std::pair<std::string, std::string>>& params) {
    // Without a semicolon the whole value is the type, and i starts at the end so that the loop is
    // skipped.
    size_t semi = v.find(';');
    std::string type = lower(trimSpace(v.substr(0, semi)));
    size_t i = semi == std::string_view::npos ? v.size() : semi + 1;
    while (i < v.size()) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == ';')) ++i;
        size_t eq = v.find('=', i);
        // Trailing text without "=" ends the list; the parameters read before it are kept.
        if (eq == std::string_view::npos) break;
        std::string key = lower(trimSpace(v.substr(i, eq - i)));
        i = eq + 1;
        std::string val;
        if (i < v.size() && v[i] == '"') {
            ++i;
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value. If the closing quote is missing, the value runs to the end of the header.
            while (i < v.size() && v[i] != '"') {
                if (v[i] == '\\' && i + 1 < v.size()) ++i;
                val += v[i++];
            }
            ++i;  // closing quote
        } else {
            size_t end = v.find(';', i);
            if (end == std::string_view::npos) end = v.size();
            val = std::string(trimSpace(v.substr(i, end - i)));
            i = end;
        }
        params.emplace_back(key, val);
    }
    return type;
}

std::string baseName(const std::string& name) {
    // Cuts at either kind of slash: "dir/a.ddd" gives "a.ddd". A name that ends in a slash gives
    // an empty string, and parseHeaders then does not treat the part as a file.
    size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    return base;
}

}  // namespace

bool multipartBoundary(std::string_view contentType, std::string& boundary) {
    std::vector<std::pair<std::string, std::string>> params;
    std::string type = parseParams(contentType, params);
    if (type != "multipart/form-data") return false;
    // The first usable boundary wins. An empty one or one over 200 bytes is passed over, and the
    // header is refused if no other follows.
    for (const auto& [k, v] : params)
        if (k == "boundary" && !v.empty() && v.size() <= 200) {
            boundary = v;
            return true;
        }
    return false;
}

MultipartParser::MultipartParser(std::string boundary, const MultipartLimits& limits, std::vector<FilePart>& files)
    : delim_("\r\n--" + boundary), limits_(limits), files_(files) {
    // The first boundary has no line break before it; pretend it had one.
    pending_ = "\r\n";
}

// Returns false so that callers can write "return fail(...)". The state is final: later calls of
// feed return false at once and the message stays.
bool MultipartParser::fail(std::string msg) {
    state_ = State::Failed;
    err_ = std::move(msg);
    return false;
}

// Takes the header lines of one part, each with its line break, and sets up cur_, isFile_ and
// keep_ for the body that follows. An empty block is allowed and gives a value part without a
// name.
bool MultipartParser::parseHeaders(std::string_view block) {
    std::string name, fileName;
    bool hasFileName = false;
    size_t pos = 0;
    while (pos < block.size()) {
        size_t eol = block.find("\r\n", pos);
        if (eol == std::string_view::npos) eol = block.size();
        std::string_view line = block.substr(pos, eol - pos);
        pos = eol + 2;
        if (line.empty()) continue;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return fail("malformed part header");
        if (lower(trimSpace(line.substr(0, colon))) != "content-disposition") continue;
        std::vector<std::pair<std::string, std::string>> params;
        parseParams(line.substr(colon + 1), params);
        for (const auto& [k, v] : params) {
            if (k == "name") name = v;
            if (k == "filename") {
                fileName = v;
                hasFileName = true;
            }
        }
    }
    cur_ = FilePart{};
    cur_.field = name;
    cur_.fileName = baseName(fileName);
    // Browsers send an empty filename for a file input left blank. Such a part counts as a plain
    // value and is neither numbered nor offered to admit.
    isFile_ = hasFileName && !cur_.fileName.empty();
    keep_ = false;
    if (isFile_) {
        size_t index = 0;
        // The first file part of a field stores a count of 1 and has index 0; the second gets
        // index 1 and raises the count to 2. Parts that keep turns down are counted too.
        auto it = std::find_if(fieldCounts_.begin(), fieldCounts_.end(), [&](auto& p) { return p.first == name; });
        if (it == fieldCounts_.end()) fieldCounts_.emplace_back(name, 1);
        else index = it->second++;
        if (limits_.admit && !limits_.admit(name, index)) return fail("file part refused");
        keep_ = limits_.keep && limits_.keep(name, index);
    }
    return true;
}

void MultipartParser::bodyBytes(std::string_view data) {
    // Drops the line break that feed put in front of the body. It may arrive split: when pending_
    // is one byte longer than the tail held back, one byte comes here and skip_ stays at 1.
    if (skip_ > 0) {
        size_t k = std::min(skip_, data.size());
        data.remove_prefix(k);
        skip_ -= k;
    }
    if (isFile_) {
        // The size counts every byte, the data stops at the cap: with a cap of 10 and two pieces
        // of 8 bytes, data holds 8 + 2 and size is 16.
        cur_.size += data.size();
        if (keep_ && cur_.data.size() < limits_.capPerFile) {
            size_t room = limits_.capPerFile - cur_.data.size();
            cur_.data.append(data.data(), std::min(room, data.size()));
        }
    } else {
        // This sum runs over all value parts of the form, so endPart does not reset it.
        valueBytes_ += data.size();
    }
}

void MultipartParser::endPart() {
    // cur_ is replaced right after this, so onFile must take what it needs before it returns.
    // Value parts are simply dropped.
    if (isFile_ && limits_.onFile) limits_.onFile(cur_);
    else if (isFile_) files_.push_back(std::move(cur_));
    cur_ = FilePart{};
    isFile_ = false;
}

bool MultipartParser::feed(std::string_view data) {
    if (state_ == State::Failed) return false;
    // Whatever follows the closing boundary is ignored.
    if (state_ == State::Done) return true;
    pending_.append(data.data(), data.size());
    for (;;) {
        switch (state_) {
            case State::Preamble:
            case State::Body: {
                size_t at = pending_.find(delim_);
                if (at == std::string::npos) {
                    // The last bytes may be the start of a delimiter cut off by the end of this
                    // piece, so they wait. With a delimiter of 10 bytes and 25 pending, 16 are
                    // passed on and 9 stay.
                    size_t keepTail = delim_.size() - 1;
                    if (pending_.size() > keepTail) {
                        size_t n = pending_.size() - keepTail;
                        if (state_ == State::Body) bodyBytes(std::string_view(pending_).substr(0, n));
                        pending_.erase(0, n);
                    }
                    if (valueBytes_ > limits_.valueBudget) return fail("form values too large");
                    return true;
                }
                // After the delimiter: "--" ends the form, else optional
                // white space and a line break start the next part.
                size_t after = at + delim_.size();
                // pending_ is left as it is, so the next call finds the same delimiter again and
                // has more bytes to judge it by.
                if (pending_.size() < after + 2) return true;  // wait for more
                if (pending_.compare(after, 2, "--") == 0) {
                    if (state_ == State::Body) {
                        bodyBytes(std::string_view(pending_).substr(0, at));
                        endPart();
                    }
                    state_ = State::Done;
                    pending_.clear();
                    return true;
                }
                // Up to 64 blanks may follow a boundary; a line with more
                // is no boundary line, however the body arrives.
                size_t p = after;
                while (p < pending_.size() && p - after <= kMaxBoundaryBlanks &&
                       (pending_[p] == ' ' || pending_[p] == '\t'))
                    ++p;
                // The loop steps over at most one blank more than allowed. Reaching 65 settles the
                // matter without waiting for further bytes.
                bool tooManyBlanks = p - after > kMaxBoundaryBlanks;
                if (!tooManyBlanks && pending_.size() < p + 2) return true;  // wait for more
                if (tooManyBlanks || pending_.compare(p, 2, "\r\n") != 0) {
                    if (state_ == State::Preamble) {
                        // Not a boundary line after all: keep looking.
                        pending_.erase(0, at + 1);
                        continue;
                    }
                    return fail("malformed boundary line");
                }
                if (state_ == State::Body) {
                    bodyBytes(std::string_view(pending_).substr(0, at));
                    endPart();
                }
                pending_.erase(0, p + 2);
                state_ = State::Headers;
                // The bytes before this delimiter were only just added to the sum, so it is
                // checked again.
                if (valueBytes_ > limits_.valueBudget) return fail("form values too large");
                break;
            }
            case State::Headers: {
                size_t end;
                // A part without headers begins with the blank line itself. If only one byte of it
                // has arrived, neither this test nor the search matches and the call waits.
                if (pending_.compare(0, 2, "\r\n") == 0) end = 0;
                else {
                    end = pending_.find("\r\n\r\n");
                    if (end == std::string::npos) {
                        // Keeps pending_ from growing without bound when the blank line does not
                        // come.
                        if (pending_.size() > kMaxHeaderBlock) return fail("part header too large");
                        return true;
                    }
                    // The block keeps the line break of its last header; the erase below then also
                    // removes the 2 bytes of the blank line.
                    end += 2;
                }
                if (!parseHeaders(std::string_view(pending_).substr(0, end))) return false;
                pending_.erase(0, end + 2);
                // Body data starts right away; the next delimiter's line
                // break belongs to it, so put one back in front.
                pending_.insert(0, "\r\n");
                // Set rather than added to: a delimiter directly after the headers matches at
                // offset 0 and leaves the previous count unused.
                skip_ = 2;
                state_ = State::Body;
                break;
            }
            case State::Done: return true;
            case State::Failed: return false;
        }
    }
}

// On failure, files may already hold parts that ended earlier, or onFile may have been called for
// them.
bool readMultipart(HttpRequest& req, const MultipartLimits& limits, std::vector<FilePart>& files, std::string& err) {
    std::string boundary;
    if (!multipartBoundary(req.header("Content-Type"), boundary)) {
        err = "request Content-Type isn't multipart/form-data";
        return false;
    }
    MultipartParser parser(boundary, limits, files);
    char buf[64 * 1024];
    for (;;) {
        size_t n = req.readBody ? req.readBody(buf, sizeof buf) : 0;
        if (n == 0) break;
        if (!parser.feed(std::string_view(buf, n))) {
            err = parser.error();
            return false;
        }
    }
    // A count of 0 ends the loop for a complete body and a failed read alike. This test comes
    // first so that a failed read is not reported as a form that ends early.
    if (req.bodyFailed) {
        err = "request body could not be read";
        return false;
    }
    if (!parser.finished()) {
        err = "multipart: unexpected end of body";
        return false;
    }
    return true;
}

}  // namespace kvhost
