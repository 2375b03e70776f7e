#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace orvelle::platform {

// The gzip format (RFC 1952) through zlib, for request bodies sent with "Content-Encoding: gzip".
QByteArray gzipCompress(QByteArrayView data);
// None for anything that is not one whole gzip stream.
std::optional<QByteArray> gzipDecompress(QByteArrayView data);

}  // namespace orvelle::platform
