// libFuzzer entry: any byte string through the card reader must end in a
// decoded object or a clean refusal, never a crash, a hang or a bad read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/decode.h"
#include "fuzz/fuzz_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> in(data, data + size);
    ddd::Log log(false);
    std::string out;
    ddd::decodeCard(in, out, log, fuzzKeys());
    return 0;
}
