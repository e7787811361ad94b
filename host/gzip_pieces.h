// One gzip stream compressed in pieces while its text is still being made.
// Each piece of 64 KiB is deflated on a spare thread where one is idle
// (else where append() is called), primed with the 4 KiB before it
// and ended on a byte boundary, so the pieces joined are a single gzip
// member, read by every client like any other. Pieces are held, not yet
// compressed, while their text is at most heldBytes in all: then, and at the
// end, those held are compressed side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spare_threads.h"

namespace kvhost {

class GzipPieces {
public:
    static constexpr size_t kPieceBytes = 64u << 10;

    explicit GzipPieces(int level, size_t heldBytes = 0);
    ~GzipPieces();
    GzipPieces(const GzipPieces&) = delete;
    GzipPieces& operator=(const GzipPieces&) = delete;

    void append(std::string_view text);
    // The pieces held so far compressed now, side by side, as if their text
    // had passed heldBytes.
    void compressHeld();
    size_t size() const { return total_; }
    // The whole stream; false when a piece could not be compressed.
    bool finish(std::string& out);

private:
    struct Piece;
    void start(bool last);
    void compressBeside(Piece* p);

    const int level_;
    const size_t heldBytes_;
    std::vector<Piece*> held_;  // made and waiting, in order
    size_t heldTotal_ = 0;
    size_t total_ = 0;
    std::string pending_;
    std::string tail_;  // the last 4 KiB of the piece before pending_
    std::vector<std::unique_ptr<Piece>> pieces_;
    JobsDone jobs_;
};

}  // namespace kvhost
