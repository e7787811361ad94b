#include "gzip_pieces.h"

#include <algorithm>

#include <zlib.h>

#include "spare_threads.h"

namespace kvhost {

namespace {

// Each piece is primed with this much of the text before it. Priming costs
// zlib about as much as compressing the same bytes; most of what repeats in
// the answer (keys, values of neighbouring records) repeats within a few
// KiB: with 4 KiB in place of the whole 32 KiB window the largest sample
// answers come out 0.1-0.8% larger and their pieces cost 10-30% less.
constexpr size_t kDictionary = 4u << 10;

void put32le(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

}  // namespace

struct GzipPieces::Piece {
    std::string text;        // let go once compressed
    std::string dictionary;  // the 4 KiB of text before the piece
    size_t length = 0;
    bool last = false;
    bool ok = false;
    uint32_t crc = 0;
    std::string deflated;

    // Never throws: a piece that cannot be made is marked failed.
    void compress(int level) {
        try {
            deflatePiece(level);
        } catch (...) {
            ok = false;
        }
        std::string().swap(text);
        std::string().swap(dictionary);
    }

    void deflatePiece(int level) {
        length = text.size();
        crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
        z_stream zs{};
        // Negative window bits: raw deflate; the gzip frame is written once around all pieces.
        if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        bool good = dictionary.empty() || deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary.data()),
                                                               uInt(dictionary.size())) == Z_OK;
        // Room for the worst case plus the flush marker, so one call does it all.
        deflated.resize(deflateBound(&zs, uLong(text.size())) + 16);
        zs.next_in = reinterpret_cast<Bytef*>(text.data());
        zs.avail_in = uInt(text.size());
        zs.next_out = reinterpret_cast<Bytef*>(deflated.data());
        zs.avail_out = uInt(deflated.size());
        // A sync flush ends the piece on a byte boundary without ending the stream.
        const int rc = good ? deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
        deflated.resize(deflated.size() - zs.avail_out);
        deflated.shrink_to_fit();
        deflateEnd(&zs);
        ok = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0);
    }
};

GzipPieces::GzipPieces(int level, size_t heldBytes) : level_(level), heldBytes_(heldBytes) {}

GzipPieces::~GzipPieces() { jobs_.wait(); }

void GzipPieces::append(std::string_view text) {
    total_ += text.size();
    while (!text.empty()) {
        const size_t take = std::min(text.size(), kPieceBytes - pending_.size());
        if (pending_.capacity() < kPieceBytes) pending_.reserve(kPieceBytes);
        pending_.append(text.substr(0, take));
        text.remove_prefix(take);
        if (pending_.size() == kPieceBytes) start(false);
    }
}

void GzipPieces::start(bool last) {
    auto piece = std::make_unique<Piece>();
    piece->text.swap(pending_);
    piece->dictionary.swap(tail_);
    piece->last = last;
    if (!last) tail_.assign(piece->text, piece->text.size() - std::min(piece->text.size(), kDictionary));
    Piece* p = piece.get();
    pieces_.push_back(std::move(piece));
    if (last) {
        compressHeld();
        p->compress(level_);
        return;
    }
    held_.push_back(p);
    heldTotal_ += p->text.size();
    if (heldTotal_ > heldBytes_) compressHeld();
}

void GzipPieces::compressHeld() {
    for (Piece* p : held_) compressBeside(p);
    held_.clear();
    heldTotal_ = 0;
}

void GzipPieces::compressBeside(Piece* p) {
    const int level = level_;
    jobs_.started();
    if (trySpareThread([this, p, level] {
            p->compress(level);
            jobs_.finished();
        }))
        return;
    jobs_.finished();
    p->compress(level);
}

bool GzipPieces::finish(std::string& out) {
    start(true);
    jobs_.wait();
    out.clear();
    size_t bytes = 18;
    for (const auto& p : pieces_) {
        if (!p->ok) {
            pieces_.clear();
            return false;
        }
        bytes += p->deflated.size();
    }
    out.reserve(bytes);
    // The gzip header: deflate, no name, no time, Unix as the system (as zlib writes it).
    out.append("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    uLong crc = 0;
    for (const auto& p : pieces_) {
        out += p->deflated;
        crc = crc32_combine(crc, p->crc, z_off_t(p->length));
    }
    put32le(out, uint32_t(crc));
    put32le(out, uint32_t(total_));
    pieces_.clear();
    return true;
}

}  // namespace kvhost
