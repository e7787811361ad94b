// dddsynth: writes synthetic tachograph downloads to standard output.
//   dddsynth card < description.json > card.ddd
//   dddsynth demo-card > demo.ddd
//   dddsynth vu < description.json > unit.ddd
//   dddsynth demo-vu > demo-vu.ddd
// Exit 0 on success; 1 with a message on standard error when the description
// is unusable; 2 on wrong usage.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "decoder/synth/card_writer.h"
#include "decoder/synth/vu_writer.h"
#include "common/json.h"

namespace {

std::string readAll(std::FILE* f) {
    std::string s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

int emit(const std::vector<uint8_t>& bytes) {
#ifdef _WIN32
    // Text mode on Windows would write a 0x0A byte as 0x0D 0x0A and shift all that follows, so the
    // stream is switched before the first byte goes out.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    // Flushing here brings a late write error into the exit code, giving 1 instead of 0.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr, "usage: dddsynth card < description.json > card.ddd\n"
                         "       dddsynth demo-card > demo.ddd\n"
                         "       dddsynth vu < description.json > unit.ddd\n"
                         "       dddsynth demo-vu > demo-vu.ddd\n");
    return 2;
}

// Both writers share this signature, so one function serves the card and vu commands. Nothing
// reaches standard output until parsing and writing have both succeeded, so a refused description
// leaves the output empty.
int fromDescription(bool (*write)(const kv::Value&, std::vector<uint8_t>&, std::string&)) {
    kv::Value desc;
    kv::JsonError jerr;
    if (!kv::parseJSON(readAll(stdin), desc, &jerr)) {
        std::fprintf(stderr, "dddsynth: description is not JSON (offset %zu: %s)\n", jerr.offset,
                     jerr.message.c_str());
        return 1;
    }
    std::vector<uint8_t> out;
    std::string err;
    if (!write(desc, out, err)) {
        std::fprintf(stderr, "dddsynth: %s\n", err.c_str());
        return 1;
    }
    return emit(out);
}

}  // namespace

int main(int argc, char** argv) {
    // The command is the single argument. Descriptions come from standard input, so a file name
    // after the command counts as wrong usage.
    if (argc != 2) return usage();
    const std::string cmd = argv[1];
    if (cmd == "card") return fromDescription(synth::writeCard);
    if (cmd == "vu") return fromDescription(synth::writeVu);
    // The demo commands send a built-in description through the same writer and never read
    // standard input.
    if (cmd == "demo-vu") {
        std::vector<uint8_t> out;
        std::string err;
        if (!synth::writeVu(synth::demoVuDescription(), out, err)) {
            std::fprintf(stderr, "dddsynth: %s\n", err.c_str());
            return 1;
        }
        return emit(out);
    }
    if (cmd == "demo-card") {
        std::vector<uint8_t> out;
        std::string err;
        if (!synth::writeCard(synth::demoCardDescription(), out, err)) {
            std::fprintf(stderr, "dddsynth: %s\n", err.c_str());
            return 1;
        }
        return emit(out);
    }
    return usage();
}
