#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "services/HttpExchange.h"
#include "ui/PictureSource.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>

#include <expected>

namespace orvelle::app {

// The connectors' logos, fetched from the addresses the service lists them with: over https, or plain
// http to this machine; each address once while the program runs, whatever comes of it. A picture is
// taken only when its answer is small, its sides are modest and it decodes as an image; the sides are
// read from its header before anything is decoded. An SVG is taken only when it holds no picture and
// refers to nothing outside itself. Fetches still under way end with this object.
class RemoteLogos final : public ui::PictureSource {
    Q_OBJECT
public:
    static constexpr qint64 maxBytes = 1024 * 1024;
    static constexpr int maxSide = 1024;
    static constexpr Duration timeout = std::chrono::seconds(15);

    RemoteLogos(QNetworkAccessManager* session, Clock& clock, QObject* parent = nullptr);
    ~RemoteLogos() override;

    std::optional<QImage> picture(const QUrl& address) override;

    static bool mayFetch(const QUrl& address);
    // The picture in `bytes`, or why it is not taken.
    static std::expected<QImage, QString> decode(const QByteArray& bytes);

private:
    void take(const QUrl& address, const services::HttpAnswer& answer);

    struct Entry {
        std::optional<QImage> image;
        Async<services::HttpAnswer> fetch;
    };
    QPointer<QNetworkAccessManager> session_;
    Clock& clock_;
    QHash<QUrl, Entry> entries_;
};

}  // namespace orvelle::app
