// dddparser: decodes one tachograph download read from standard input.
//   dddparser -card   a driver-card download
//   dddparser -vu     a vehicle-unit download
// On success the decoded object is written to standard output as one JSON
// line and the exit status is 0; when the input cannot be decoded an "error"
// line is logged on standard error and the exit status is 1. Wrong usage: 2.
// Signatures are checked with the root keys found in the working directory
// (pks1/EC_PK.bin, pks2/); without them every "verified" flag stays false.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "decoder/decode.h"

namespace {

std::vector<uint8_t> readAll(std::FILE* f) {
    std::vector<uint8_t> data;
    // A file on standard input (as the host gives it) is read straight into
    // one block of its size; a pipe grows as it comes.
    size_t chunk = 65536;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0) chunk = size_t(size) + 1;  // the one more finds the end
        std::fseek(f, 0, SEEK_SET);
    }
    size_t used = 0;
    for (;;) {
        data.resize(used + chunk);
        const size_t n = std::fread(data.data() + used, 1, chunk, f);
        used += n;
        if (n < chunk) break;
        chunk = std::max<size_t>(65536, used);
    }
    data.resize(used);
    return data;
}

// Standard output without the stream's buffer in between: a part of the
// output that is large (a card's pieces of text) goes out in one write, and
// small ones (a unit's keys between its transfers) are gathered first.
class Output {
public:
    Output() { std::setvbuf(stdout, nullptr, _IONBF, 0); }
    void put(std::string_view part) {
        if (used_ + part.size() <= sizeof pending_) {
            std::memcpy(pending_ + used_, part.data(), part.size());
            used_ += part.size();
            return;
        }
        flush();
        if (part.size() >= sizeof pending_) {
            send(part.data(), part.size());
        } else {
            std::memcpy(pending_, part.data(), part.size());
            used_ = part.size();
        }
    }
    // False when a write failed.
    bool flush() {
        send(pending_, used_);
        used_ = 0;
        return ok_;
    }

private:
    void send(const char* p, size_t n) {
        if (n && std::fwrite(p, 1, n, stdout) != n) ok_ = false;
    }
    char pending_[8192];
    size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Bytes in and out as they are: no "\r\n" for "\n", no end at 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "-card" && mode != "-vu") {
        std::fprintf(stderr, "usage: dddparser -card|-vu < file.ddd > file.json\n");
        return 2;
    }
    std::setvbuf(stdin, nullptr, _IONBF, 0);  // read straight into the input's block
    const std::vector<uint8_t> input = readAll(stdin);
    ddd::Log log;
    const ddd::sig::RootKeys keys = ddd::sig::loadRootKeys(".", log);
    Output out;
    auto write = [&out](std::string_view part) { out.put(part); };
    const bool ok =
        mode == "-card" ? ddd::decodeCard(input, write, log, keys) : ddd::decodeVu(input, write, log, keys);
    if (!ok) return 1;
    write("\n");
    return out.flush() && std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
