#include "intake.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <thread>

#include "batch_files.h"
#include "brief.h"
#include "common/json.h"
#include "decode_gate.h"
#include "engine/engine.h"
#include "json_response.h"
#include "platform.h"
#include "side_by_side.h"

namespace kvhost {

namespace {

constexpr size_t kMaxMergeFiles = 60;
// The files of a merge decoded side by side: at most this many, together
// at most this many bytes (a larger file goes alone).
constexpr unsigned kMergeJobs = 4;
constexpr size_t kMergeSideBySide = 4u << 20;
// Files that have arrived wait for their decode up to this many bytes, so
// that the form is read on: a sixty-first file is seen before the first
// sixty have been decoded.
constexpr size_t kMergeReadAhead = 4u << 20;

// File identifiers of a driver card's elementary files: a card download
// begins with one of them.
constexpr std::array<uint16_t, 25> kCardPrefixes = {
    0x0002, 0x0005, 0x0501, 0x0502, 0x0503, 0x0504, 0x0505, 0x0506, 0x0507, 0x0508, 0x050E, 0x0520, 0x0521,
    0x0522, 0x0523, 0x0524, 0x0525, 0x0526, 0x0527, 0x0528, 0xC100, 0xC101, 0xC108, 0xC109, 0xC10A};

const ApiError kBadRequest{400, "Невалидна заявка."};

ApiError internalError(const std::string& what) { return ApiError{500, "Вътрешна грешка: " + what}; }

// A file of 20 MiB takes some twenty times that in memory while it is
// decoded and summarised. Files up to 1 MiB (every card, most unit
// downloads) have a lane of their own with eight at once at least, one per
// core on a larger machine; larger ones share the rest of the bytes, so
// such files go one or two at a time and never hold a card behind them.
constexpr size_t kSmallFile = 1u << 20;
constexpr size_t kSmallLane = 8;
constexpr size_t kSmallBudget = kSmallLane * kSmallFile;
constexpr size_t kLargeBudget = 16u << 20;

// After a request that brought a large file, what its decoding freed goes
// back to the system: the next one may run on another thread, whose
// allocator would not reuse it.
constexpr size_t kReleaseAbove = 1u << 20;

DecodeGate& gate() {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // When no request runs any more after a burst, what they freed goes back
    // to the system too.
    static DecodeGate g(
        GateLimits{kSmallFile, std::max(kSmallLane, cores), kSmallBudget, std::max<size_t>(2, cores), kLargeBudget},
        releaseFreeMemory, kReleaseAbove);
    return g;
}

// The upload bytes a request brings: its Content-Length, up to one file's
// cap (a merge holds one file at a time); unknown counts as the cap.
size_t uploadWeight(const HttpRequest& req) {
    std::string len = req.header("Content-Length");
    if (len.empty() || len.find_first_not_of("0123456789") != std::string::npos || len.size() > 12)
        return kMaxFileBytes + 1;
    return std::min<size_t>(std::strtoull(len.c_str(), nullptr, 10), kMaxFileBytes + 1);
}

struct ReleaseAfter {
    bool large;
    ~ReleaseAfter() {
        if (large) releaseFreeMemory();
    }
};

const char* const kMergeCount = "Изберете от 2 до 60 файла от една и съща карта или МПС.";

// The largest body a form of that many files can have: the files at their
// cap, the form's other values and the part headers around them.
uint64_t largestForm(size_t files) {
    constexpr uint64_t kPartFraming = 17 * 1024;  // a part's header block and its boundary line
    return files * (kMaxFileBytes + kPartFraming) + MultipartLimits{}.valueBudget + kPartFraming;
}

// A body that says at once that it is larger than any form of the route is
// answered before a byte of it is read, and its connection ends.
bool tooLargeToRead(HttpRequest& req, HttpResponse& res, size_t files, const char* text) {
    if (!req.contentLength || *req.contentLength <= largestForm(files)) return false;
    res.setHeader("Connection", "close");
    writeErr(res, req, ApiError{413, text});
    return true;
}

}  // namespace

std::optional<std::string> detectKind(std::string_view bytes) {
    if (bytes.size() < 3) return std::nullopt;
    auto b0 = static_cast<unsigned char>(bytes[0]);
    auto b1 = static_cast<unsigned char>(bytes[1]);
    // A card downloaded through a vehicle unit carries the unit's 0x76 0x06
    // in front of the card data; it holds no unit data.
    if (b0 == 0x76 && b1 == 0x06) return "card";
    if (b0 == 0x76) return "vu";
    uint16_t prefix = uint16_t(b0 << 8 | b1);
    if (std::find(kCardPrefixes.begin(), kCardPrefixes.end(), prefix) != kCardPrefixes.end()) return "card";
    return std::nullopt;
}

std::variant<Processed, ApiError> processFile(const DecoderRunner& parser, FilePart& file,
                                              const std::string& requestedKind,
                                              const DecoderRunner::TextSeen& onText) {
    if (file.size > kMaxFileBytes)
        return ApiError{413, file.fileName + ": файлът е твърде голям (макс. 20 MB)."};
    std::string kind = requestedKind;
    if (kind != "card" && kind != "vu") {
        auto detected = detectKind(file.data);
        if (!detected)
            return ApiError{422, file.fileName +
                                     ": това не изглежда като тахографски .DDD файл (нито шофьорска карта, нито "
                                     "бордово устройство)."};
        kind = *detected;
    }
    auto run = parser.run(file.data, kind, onText);
    std::string().swap(file.data);
    if (auto* err = std::get_if<ApiError>(&run)) return *err;
    auto& out = std::get<DecodeOutput>(run);
    std::string().swap(out.json);  // handed on already, or not asked for
    Processed p;
    try {
        p.summary = kv::Normalize(kind, out.raw);
    } catch (const std::exception& e) {
        return internalError(e.what());
    }
    // The decoder's text is what goes on. A large file's tree goes now, so
    // that it is never held beside the answer's text; a small one's with the
    // rest once the answer has gone.
    p.large = file.size > kReleaseAbove;
    if (p.large) {
        out.raw = kv::Record{};
        releaseFreeMemory();
    } else {
        p.spent = std::move(out.raw);
    }
    kv::List notes;
    notes.reserve(out.notes.size());
    for (auto& n : out.notes) notes.emplace_back(std::move(n));
    p.summary.set("parser_notes", std::move(notes));
    p.summary.set("file_name", file.fileName);
    p.summary.set("file_size", int64_t(file.size));
    p.summary.set("keys_loaded", parser.keysLoaded());
    return p;
}

size_t decodeSlots() { return gate().smallSlots(); }

namespace {

// The form's one file, or nullptr after the answer that says why there is none.
FilePart* formFile(HttpRequest& req, HttpResponse& res, std::vector<FilePart>& parts) {
    MultipartLimits limits;
    limits.capPerFile = kMaxFileBytes + 1;
    limits.keep = [](const std::string& field, size_t index) { return field == "file" && index == 0; };
    std::string err;
    if (!readMultipart(req, limits, parts, err)) {
        writeErr(res, req, kBadRequest);
        return nullptr;
    }
    auto file = std::find_if(parts.begin(), parts.end(), [](const FilePart& f) { return f.field == "file"; });
    if (file != parts.end()) return &*file;
    writeErr(res, req, ApiError{400, "Няма файл."});
    return nullptr;
}

// A form of one file, let in by the decode queue, handed to use; answered
// here when it is too large or holds no file.
template <class Use>
void withOneFile(HttpRequest& req, HttpResponse& res, Use use) {
    if (tooLargeToRead(req, res, 1, "Файлът е твърде голям (макс. 20 MB).")) return;
    auto pass = gate().enter(uploadWeight(req));
    ReleaseAfter release{uploadWeight(req) > kReleaseAbove};
    std::vector<FilePart> parts;
    if (FilePart* file = formFile(req, res, parts)) use(*file);
}

}  // namespace

void handleParse(const DecoderRunner& parser, HttpRequest& req, HttpResponse& res) {
    if (req.method != "POST") return httpError(res, "method", 405);
    withOneFile(req, res, [&](FilePart& file) {
        // {"raw": <the decoder's answer as it wrote it>, "summary": ...}: the
        // decoder's part is being compressed while the summary is made.
        JsonAnswer answer(req);
        auto result = processFile(parser, file, req.query("kind"), [&answer](std::string_view raw) {
            answer.append("{\"raw\":");
            answer.append(raw);
        });
        if (auto* e = std::get_if<ApiError>(&result)) return writeErr(res, req, *e);
        auto& p = std::get<Processed>(result);
        answer.append(",\"summary\":");
        answer.append(p.summary);
        if (p.large) p.summary = kv::Record{};
        answer.append("}");
        answer.send(res, 200);
    });
}

void handleBrief(const DecoderRunner& parser, HttpRequest& req, HttpResponse& res) {
    if (req.method == "GET") {
        kv::List exts;
        for (const std::string& e : downloadExtensions()) exts.emplace_back(e);
        return writeJSON(res, req, 200,
                         kv::Value(kv::Record{{"slots", int64_t(decodeSlots())},
                                              {"extensions", std::move(exts)},
                                              {"head_bytes", int64_t(kHeadBytes)}}));
    }
    if (req.method != "POST") return httpError(res, "method", 405);
    if (req.query("probe") == "1") {
        // The first bytes of a file without a download's extension.
        const std::string head = req.readAll(kHeadBytes);
        return writeJSON(res, req, 200, kv::Value(kv::Record{{"download", downloadHead(head)}}));
    }
    withOneFile(req, res, [&](FilePart& file) {
        auto result = processFile(parser, file, req.query("kind"));
        if (auto* e = std::get_if<ApiError>(&result)) return writeErr(res, req, *e);
        writeJSON(res, req, 200, kv::Value(briefOf(std::get<Processed>(result).summary)));
    });
}

void handleMerge(const DecoderRunner& parser, HttpRequest& req, HttpResponse& res) {
    if (req.method != "POST") return httpError(res, "method", 405);
    if (tooLargeToRead(req, res, kMaxMergeFiles, "Файловете са твърде много или твърде големи (до 60 файла по 20 MB)."))
        return;
    auto pass = gate().enter(uploadWeight(req));
    ReleaseAfter release{uploadWeight(req) > kReleaseAbove};
    // Each file is decoded as soon as its part has arrived, a few small ones
    // side by side while the next parts arrive, and only its summary is
    // kept. After a failure the files are only counted: the count is
    // answered before any file's error, and of the errors the one of the
    // first file that failed. A sixty-first file ends the form as it begins:
    // what waits is not decoded, and the answer does not wait for the rest.
    struct Outcome {
        std::optional<kv::Record> summary;
        std::optional<ApiError> error;
        std::string name;
    };
    size_t count = 0;
    std::vector<Outcome> outcomes(kMaxMergeFiles);
    // The first file in the form's order that failed: a file after it need
    // not be decoded, one before it still is, so the answer does not depend
    // on which decode ended first.
    constexpr size_t kNone = SIZE_MAX;
    std::atomic<size_t> firstFailed{kNone};
    auto failedBefore = [&firstFailed](size_t i) { return firstFailed.load() < i; };
    SideBySide decodes(std::min(kMergeJobs, std::max(1u, std::thread::hardware_concurrency())), kMergeSideBySide,
                       kMergeReadAhead);
    MultipartLimits limits;
    limits.capPerFile = kMaxFileBytes + 1;
    bool tooMany = false;
    limits.keep = [](const std::string& field, size_t index) { return field == "files" && index < kMaxMergeFiles; };
    limits.admit = [&tooMany](const std::string& field, size_t index) {
        tooMany = tooMany || (field == "files" && index >= kMaxMergeFiles);
        return !tooMany;
    };
    limits.onFile = [&](FilePart& f) {
        if (f.field != "files") return;
        const size_t index = count++;
        if (failedBefore(index)) return;
        Outcome& out = outcomes[index];
        out.name = f.fileName;
        auto part = std::make_shared<FilePart>(std::move(f));
        decodes.run(part->size, [&parser, &out, &firstFailed, failedBefore, index, part]() mutable {
            if (failedBefore(index)) return;  // waited while an earlier one failed: no use now
            std::variant<Processed, ApiError> result = ApiError{};
            try {
                result = processFile(parser, *part, "");
            } catch (const std::exception& e) {
                result = internalError(e.what());
            }
            part.reset();
            if (auto* e = std::get_if<ApiError>(&result)) {
                out.error = std::move(*e);
                size_t seen = firstFailed.load();
                while (index < seen && !firstFailed.compare_exchange_weak(seen, index)) {
                }
            } else {
                out.summary = std::move(std::get<Processed>(result).summary);
            }
        });
    };
    std::vector<FilePart> unused;
    std::string err;
    const bool read = readMultipart(req, limits, unused, err);
    if (tooMany) {
        // Answered at once: the decodes under way end unheard.
        decodes.dropWaiting();
        res.setHeader("Connection", "close");
        return writeErr(res, req, ApiError{422, kMergeCount});
    }
    decodes.wait();
    if (!read) return writeErr(res, req, kBadRequest);
    if (count < 2) return writeErr(res, req, ApiError{422, kMergeCount});
    std::vector<kv::Record> summaries;
    kv::List names;
    if (firstFailed != kNone) return writeErr(res, req, *outcomes[firstFailed].error);
    for (size_t i = 0; i < count; ++i) {
        if (!outcomes[i].summary) return writeErr(res, req, internalError("a file was not decoded"));
        summaries.push_back(std::move(*outcomes[i].summary));
        names.emplace_back(outcomes[i].name);
    }
    outcomes.clear();

    kv::MergeResult merged;
    try {
        merged = kv::Merge(summaries);
    } catch (const std::exception& e) {
        return writeErr(res, req, internalError(e.what()));
    }
    if (!merged.ok) return writeErr(res, req, ApiError{422, merged.error.message});
    if (req.query("brief") == "1") return writeJSON(res, req, 200, kv::Value(briefOf(merged.summary)));
    kv::Record answer;
    answer.set("raw", kv::Value(kv::Record{{"merged_from", kv::Value(std::move(names))}}));
    answer.set("summary", kv::Value(std::move(merged.summary)));
    writeJSON(res, req, 200, kv::Value(std::move(answer)));
}

}  // namespace kvhost
