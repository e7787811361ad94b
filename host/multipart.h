// Streaming reader of multipart/form-data bodies. File parts are kept in
// memory only up to a cap per part (their true size is still counted), so
// an oversized upload is recognised without being held; nothing is ever
// written to disk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http_types.h"

namespace kvhost {

struct FilePart {
    std::string field;
    std::string fileName;  // base name as sent
    std::string data;      // at most the cap of the part
    size_t size = 0;       // bytes the part really held
};

struct MultipartLimits {
    // Which file parts to keep, given the field name and how many file
    // parts of that field came before. Others are read past.
    std::function<bool(const std::string& field, size_t index)> keep;
    // Bytes kept per file part; the rest is only counted.
    size_t capPerFile = 0;
    // Bytes of all non-file values together (read past, not kept); more
    // fails the form.
    size_t valueBudget = 10 << 20;
    // When set, asked as each file part begins (with the arguments of
    // keep); false ends the form there, before any of the part is read.
    std::function<bool(const std::string& field, size_t index)> admit;
    // When set, each file part is handed over here as soon as it has ended,
    // instead of being collected, so that only one is held at a time.
    std::function<void(FilePart&)> onFile;
};

// Boundary from a Content-Type header; false when it is not multipart/form-data.
bool multipartBoundary(std::string_view contentType, std::string& boundary);

// Reads the whole body of req. False when the body is not a readable
// multipart form (err says why).
bool readMultipart(HttpRequest& req, const MultipartLimits& limits, std::vector<FilePart>& files, std::string& err);

// The parser itself, fed in pieces (exposed for tests).
class MultipartParser {
public:
    MultipartParser(std::string boundary, const MultipartLimits& limits, std::vector<FilePart>& files);
    // False once the input is malformed.
    bool feed(std::string_view data);
    // True when the closing boundary was seen.
    bool finished() const { return state_ == State::Done; }
    const std::string& error() const { return err_; }

private:
    enum class State { Preamble, Headers, Body, Done, Failed };
    bool fail(std::string msg);
    bool parseHeaders(std::string_view block);
    void bodyBytes(std::string_view data);
    void endPart();

    std::string delim_;  // "\r\n--" + boundary
    const MultipartLimits& limits_;
    std::vector<FilePart>& files_;
    State state_ = State::Preamble;
    std::string pending_;
    std::string err_;
    // current part
    bool isFile_ = false;
    bool keep_ = false;
    FilePart cur_;
    size_t valueBytes_ = 0;
    size_t skip_ = 0;  // artificial bytes at the start of the body
    std::vector<std::pair<std::string, size_t>> fieldCounts_;
};

}  // namespace kvhost
