#include "gzip.h"

#ifdef KV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace kvhost {

#ifdef KV_HAVE_LIBDEFLATE

// libdeflate compresses a whole buffer at once, about a third faster than
// zlib at the same level and a little smaller; the stream is plain gzip.
bool gzipCompress(std::string_view data, int level, std::string& out) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c) return false;
    out.resize(libdeflate_gzip_compress_bound(c, data.size()));
    const size_t written = libdeflate_gzip_compress(c, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    if (written == 0) return false;
    out.resize(written);
    return true;
}

#else

bool gzipCompress(std::string_view data, int level, std::string& out) {
    z_stream zs{};
    // 15 window bits + 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&zs, uLong(data.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    size_t written = out.size() - zs.avail_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return false;
    out.resize(written);
    return true;
}

#endif

}  // namespace kvhost
