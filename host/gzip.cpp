#include "gzip.h"

#include <memory>

#ifdef KV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

namespace kvhost {

namespace {
// The worst case of the compressed size, left untouched (so not resident)
// where the output does not reach; the answer is copied out of it.
std::unique_ptr<char[]> scratch(size_t bytes) { return std::unique_ptr<char[]>(new char[bytes]); }

}  // namespace

#ifdef KV_HAVE_LIBDEFLATE

const char* const kGzipWholeWith = "libdeflate";

// libdeflate compresses a whole buffer at once, about a third faster than
// zlib at the same level and a little smaller; the stream is plain gzip.
bool gzipCompress(std::string_view data, int level, std::string& out) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c) return false;
    const size_t bound = libdeflate_gzip_compress_bound(c, data.size());
    auto buf = scratch(bound);
    const size_t written = libdeflate_gzip_compress(c, data.data(), data.size(), buf.get(), bound);
    libdeflate_free_compressor(c);
    if (written == 0) return false;
    out.assign(buf.get(), written);
    return true;
}

#else

const char* const kGzipWholeWith = "zlib";

bool gzipCompress(std::string_view data, int level, std::string& out) { return gzipCompressZlib(data, level, out); }

#endif

bool gzipCompressZlib(std::string_view data, int level, std::string& out) {
    z_stream zs{};
    // 15 window bits + 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const size_t bound = deflateBound(&zs, uLong(data.size())) + 32;
    auto buf = scratch(bound);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(buf.get());
    zs.avail_out = uInt(bound);
    int rc = deflate(&zs, Z_FINISH);
    size_t written = bound - zs.avail_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return false;
    out.assign(buf.get(), written);
    return true;
}

}  // namespace kvhost
