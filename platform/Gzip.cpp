/*
 * Packs bytes into one gzip stream and unpacks them again with zlib, each call using its own
 * z_stream, so no state is shared. A zlib failure comes back as an empty array from compression
 * and as nullopt from decompression.
 */
#include "platform/Gzip.h"

#include <zlib.h>

namespace orvelle::platform {

namespace {
constexpr int gzipWindowBits = 15 + 16;  // 16 selects the gzip wrapper
}

QByteArray gzipCompress(QByteArrayView data) {
    z_stream s{};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound covers the worst case, so a single deflate with Z_FINISH can end the stream.
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return rc == Z_STREAM_END ? out : QByteArray();
}

std::optional<QByteArray> gzipDecompress(QByteArrayView data) {
    z_stream s{};
    if (inflateInit2(&s, gzipWindowBits) != Z_OK) return std::nullopt;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(chunk);
        s.avail_out = sizeof chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, qsizetype(sizeof chunk - s.avail_out));
    }
    // Cut input ends the loop with Z_BUF_ERROR; bytes after the stream, even a second gzip member,
    // leave avail_in above 0.
    const bool whole = rc == Z_STREAM_END && s.avail_in == 0;
    inflateEnd(&s);
    if (!whole) return std::nullopt;
    return out;
}

}  // namespace orvelle::platform
