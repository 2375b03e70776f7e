#pragma once

#include "app/LogoPicture.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "services/HttpExchange.h"
#include "ui/PictureSource.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>

#include <memory>

namespace orvelle::app {

// The connectors' logos, fetched from the addresses the service lists them with: over https, or plain
// http to this machine; each address once while the program runs, whatever comes of it. A picture is
// taken only when its answer is small, its sides are modest and it decodes as an image (LogoPicture
// says which). It is drawn by `drawer`, a program of its own, stopped when it takes longer than
// drawTimeout, so that no logo holds the window. Fetches and drawings still under way end with this
// object.
class RemoteLogos final : public ui::PictureSource {
    Q_OBJECT
public:
    static constexpr qint64 maxBytes = LogoPicture::maxBytes;
    static constexpr Duration timeout = std::chrono::seconds(15);
    static constexpr Duration drawTimeout = std::chrono::seconds(2);

    RemoteLogos(QNetworkAccessManager* session, Clock& clock, QString drawer, QObject* parent = nullptr);
    ~RemoteLogos() override;

    std::optional<QImage> picture(const QUrl& address) override;

    static bool mayFetch(const QUrl& address);
    // The drawer beside this program.
    static QString installedDrawer();

private:
    void take(const QUrl& address, const services::HttpAnswer& answer);
    void draw(const QUrl& address, const QByteArray& bytes);
    void drawn(const QUrl& address);
    void refuse(const QUrl& address, const QString& why);

    struct Entry {
        std::optional<QImage> image;
        Async<services::HttpAnswer> fetch;
        std::unique_ptr<QProcess> drawing;
        TimerHandle drawingTimer;
        bool tooLong = false;
    };
    QPointer<QNetworkAccessManager> session_;
    Clock& clock_;
    QString drawer_;
    QHash<QUrl, std::shared_ptr<Entry>> entries_;
};

}  // namespace orvelle::app
