#include "decoder/whole_file.h"

#include <cstdio>

namespace ddd {

bool readWholeFile(const std::filesystem::path& p, std::vector<uint8_t>& out) {
    // The wide name: a keys folder outside the code page opens too.
    std::FILE* f = _wfopen(p.c_str(), L"rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace ddd
