#include "app/RemoteLogos.h"

#include "app/AppLog.h"
#include "core/Addresses.h"

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>

#include <optional>
#include <utility>

namespace orvelle::app {

namespace {

// Kinds of picture a logo comes as; anything else stays unread.
bool takenFormat(const QByteArray& format) {
    static const QList<QByteArray> formats = {"png", "jpeg", "gif", "webp", "svg"};
    return formats.contains(format);
}

// Why an SVG is not drawn, if it is not: the SVG renderer decodes pictures embedded in `image` elements
// and reads the local files they name, whatever their size, while it reads the document's outer size.
// So an SVG is read here first, as plain XML, and taken only when it draws with shapes and text alone:
// no picture element in any namespace, no reference outside the document, no document type (and so no
// entities of its own).
std::optional<QString> svgRefusal(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD: return QStringLiteral("an SVG with a document type");
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name.compare(u"image", Qt::CaseInsensitive) == 0 || name.compare(u"feImage", Qt::CaseInsensitive) == 0)
                return QStringLiteral("an SVG with a picture in it");
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name().compare(u"href", Qt::CaseInsensitive) == 0 && !a.value().trimmed().startsWith(u'#'))
                    return QStringLiteral("an SVG that refers outside itself");
            break;
        }
        default: break;
        }
    }
    if (xml.hasError()) return QStringLiteral("a broken picture (%1)").arg(xml.errorString());
    return std::nullopt;
}

QString shown(const QUrl& address) {
    return address.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace

RemoteLogos::RemoteLogos(QNetworkAccessManager* session, Clock& clock, QObject* parent)
    : ui::PictureSource(parent), session_(session), clock_(clock) {}

RemoteLogos::~RemoteLogos() {
    // Taken out first: a fetch that ends as it is cancelled finds nothing left to fill.
    const auto entries = std::exchange(entries_, {});
    for (const Entry& e : entries) e.fetch.cancel();
}

bool RemoteLogos::mayFetch(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty()) return false;
    const QString scheme = address.scheme();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && addresses::isLoopbackHost(address.host()));
}

std::expected<QImage, QString> RemoteLogos::decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return std::unexpected(QStringLiteral("not a picture"));
    if (!takenFormat(reader.format()))
        return std::unexpected(QStringLiteral("a picture of kind %1").arg(QString::fromLatin1(reader.format())));
    if (reader.format() == "svg")
        if (const auto refused = svgRefusal(bytes)) return std::unexpected(*refused);
    const QSize size = reader.size();
    if (size.isEmpty()) return std::unexpected(QStringLiteral("a picture without a size"));
    if (size.width() > maxSide || size.height() > maxSide)
        return std::unexpected(QStringLiteral("a picture of %1 × %2").arg(size.width()).arg(size.height()));
    QImage image = reader.read();
    if (image.isNull()) return std::unexpected(QStringLiteral("a broken picture (%1)").arg(reader.errorString()));
    image.setDevicePixelRatio(1);
    return image;
}

std::optional<QImage> RemoteLogos::picture(const QUrl& address) {
    if (const auto it = entries_.constFind(address); it != entries_.cend()) return it->image;
    Entry& entry = entries_[address];
    if (!mayFetch(address)) {
        ORV_LOG(appNetwork) << "logo " << shown(address) << " not fetched: only https, or http to this computer";
        return std::nullopt;
    }
    entry.fetch = services::performHttp(clock_, session_, QNetworkRequest(address), "GET", std::nullopt, timeout, maxBytes);
    entry.fetch.then(this, [this, address](services::HttpAnswer answer) { take(address, answer); });
    return std::nullopt;
}

void RemoteLogos::take(const QUrl& address, const services::HttpAnswer& answer) {
    const auto it = entries_.find(address);
    if (it == entries_.end() || answer.cancelled) return;
    it->fetch = {};
    QString why;
    if (answer.tooLarge) why = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    // The session's own transfer timeout ends a reply as cancelled, though no one cancelled it.
    else if (answer.timedOut || answer.error == QNetworkReply::OperationCanceledError || answer.error == QNetworkReply::TimeoutError)
        why = QStringLiteral("no answer in time");
    else if (!answer.isHttp()) why = QStringLiteral("no connection");
    else if (!answer.isSuccess()) why = QStringLiteral("HTTP %1").arg(*answer.status);
    if (why.isEmpty()) {
        auto image = decode(answer.body);
        if (image) {
            it->image = std::move(*image);
            emit arrived(address);
            return;
        }
        why = image.error();
    }
    ORV_LOG(appNetwork) << "logo " << shown(address) << " not shown: " << why;
}

}  // namespace orvelle::app
