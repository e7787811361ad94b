// Upload intake: POST /api/parse (one file) and POST /api/merge (2 to 60
// files). Each file is bounded in size, recognised as a card or vehicle-unit
// download, decoded by the external decoder and summarised by the engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api_error.h"
#include "common/value.h"
#include "decoder_runner.h"
#include "http_types.h"
#include "multipart.h"

namespace kvhost {

inline constexpr size_t kMaxFileBytes = 20 * 1024 * 1024;  // 20 MiB

// "card", "vu", or nothing when the bytes are no tachograph download.
std::optional<std::string> detectKind(std::string_view bytes);

struct Processed {
    kv::Record summary;
    // A small file's decoded tree, held only to be let go once the answer
    // has gone (freeing the trees of the largest card costs a tenth of its
    // request); a large file's goes as soon as the summary is made.
    kv::Record spent;
    bool large = false;  // past 1 MiB
};

// The file's bytes are let go once the decoder has read them, and its
// answer once read. With onText, that answer goes there as soon as the
// decoder has ended well.
std::variant<Processed, ApiError> processFile(const DecoderRunner& parser, FilePart& file,
                                              const std::string& kind,
                                              const DecoderRunner::TextSeen& onText = {});

// Small requests the decode queue lets in at once: how many files a page
// should send side by side.
size_t decodeSlots();

void handleParse(const DecoderRunner& parser, HttpRequest& req, HttpResponse& res);
// POST /api/merge; with ?brief=1 the answer is the merged history's brief.
void handleMerge(const DecoderRunner& parser, HttpRequest& req, HttpResponse& res);
// GET /api/brief: {slots (the files to send at once), extensions,
// head_bytes}. POST: one file's brief; with ?probe=1 the body is a file's
// first head_bytes and the answer {download} says whether it is one.
void handleBrief(const DecoderRunner& parser, HttpRequest& req, HttpResponse& res);

}  // namespace kvhost
