/*
 * Serves logos from a table with one entry per address, filled in stages on the event loop. The
 * first picture() call for an address creates the entry and starts the fetch; take() sorts the
 * answer, draw() pipes the bytes through a separate process, and drawn() decodes what that process
 * wrote and emits arrived(). A failure at a stage ends in refuse(), which logs the reason and
 * leaves the entry without an image.
 */
#include "app/RemoteLogos.h"

#include "app/AppLog.h"
#include "core/Addresses.h"

#include <QCoreApplication>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <utility>

namespace orvelle::app {

namespace {

// Credentials, query and fragment are cut from the address, so they stay out of the log.
QString shown(const QUrl& address) {
    return address.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace

RemoteLogos::RemoteLogos(QNetworkAccessManager* session, Clock& clock, QString drawer, QObject* parent)
    : ui::PictureSource(parent), session_(session), clock_(clock), drawer_(std::move(drawer)) {}

RemoteLogos::~RemoteLogos() {
    // Taken out first: a fetch that ends as it is cancelled finds nothing left to fill.
    const auto entries = std::exchange(entries_, {});
    for (const auto& e : entries) {
        e->fetch.cancel();
        if (QProcess* drawing = e->drawing.get()) {
            // Without this, the kill would report back to drawn() on an object being destroyed.
            drawing->disconnect(this);
            drawing->kill();
            drawing->waitForFinished(1000);  // a killed process ends at once; this only collects it
        }
    }
}

QString RemoteLogos::installedDrawer() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orvelle-logo-drawer");
}

bool RemoteLogos::mayFetch(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty()) return false;
    const QString scheme = address.scheme();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && addresses::isLoopbackHost(address.host()));
}

std::optional<QImage> RemoteLogos::picture(const QUrl& address) {
    // An entry without an image also answers here, which keeps a failed or running fetch from
    // being started again.
    if (const auto it = entries_.constFind(address); it != entries_.cend()) return (*it)->image;
    // Inserted before the address is checked, so a refused address is logged once and not at each
    // repaint that asks for it.
    Entry& entry = *entries_.insert(address, std::make_shared<Entry>()).value();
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
    (*it)->fetch = {};
    if (answer.tooLarge) return refuse(address, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    // The session's own transfer timeout ends a reply as cancelled, though no one cancelled it.
    if (answer.timedOut || answer.error == QNetworkReply::OperationCanceledError || answer.error == QNetworkReply::TimeoutError)
        return refuse(address, QStringLiteral("no answer in time"));
    if (!answer.isHttp()) return refuse(address, QStringLiteral("no connection"));
    if (!answer.isSuccess()) return refuse(address, QStringLiteral("HTTP %1").arg(*answer.status));
    draw(address, answer.body);
}

void RemoteLogos::draw(const QUrl& address, const QByteArray& bytes) {
    // The table holds the entry through a shared pointer, so this reference and the timer's stay
    // good when other addresses are added and the table rehashes.
    Entry& entry = *entries_.value(address);
    entry.drawing = std::make_unique<QProcess>(this);
    QProcess* drawing = entry.drawing.get();
    drawing->setProgram(drawer_);
    drawing->setStandardErrorFile(QProcess::nullDevice());
    drawing->setChildProcessModifier([] {
        // The drawing ends with this program, and of itself after a few seconds of work.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Counts seconds of processor time, not elapsed time, so it still stops a busy drawing
        // when the timer below cannot fire.
        const rlimit cpu{4, 4};
        ::setrlimit(RLIMIT_CPU, &cpu);
    });
    connect(drawing, &QProcess::readyReadStandardOutput, this, [drawing] {
        // Output is left unread until the end, so the bytes available are all that was written so
        // far; a killed drawing then reaches drawn() as a crash and is refused.
        if (drawing->bytesAvailable() > LogoPicture::maxWritten) drawing->kill();
    });
    connect(drawing, &QProcess::finished, this, [this, address] { drawn(address); });
    connect(drawing, &QProcess::errorOccurred, this, [this, address](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so this is its one way to
        // drawn(); other errors are left to finished.
        if (error == QProcess::FailedToStart) drawn(address);
    });
    entry.drawingTimer = clock_.after(drawTimeout, this, [&entry] {
        // Set before the kill, so that drawn() can tell a timeout from a crash.
        entry.tooLong = true;
        entry.drawing->kill();
    });
    drawing->start();
    drawing->write(bytes);
    // Closes the drawer's input once the buffered bytes are written, which is how it sees the end
    // of the picture.
    drawing->closeWriteChannel();
}

void RemoteLogos::drawn(const QUrl& address) {
    const auto it = entries_.find(address);
    if (it == entries_.end() || !(*it)->drawing) return;
    Entry& entry = **it;
    entry.drawingTimer.cancel();
    // Releasing empties the entry's pointer, so a second report for the same drawing stops at the
    // check above.
    QProcess* drawing = entry.drawing.release();
    drawing->disconnect(this);
    drawing->deleteLater();  // it is still telling of its end
    const QByteArray written = drawing->readAllStandardOutput();
    // Tested first because a drawing killed by the timer also looks like an abnormal exit.
    if (entry.tooLong)
        return refuse(address, QStringLiteral("not drawn within %1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(drawTimeout).count()));
    if (drawing->error() == QProcess::FailedToStart) return refuse(address, QStringLiteral("no drawer (%1)").arg(drawing->errorString()));
    // With this exit code the output is the drawer's reason in words, not a picture; at most 300
    // bytes of it go to the log.
    if (drawing->exitStatus() == QProcess::NormalExit && drawing->exitCode() == LogoPicture::refusedExit)
        return refuse(address, QString::fromUtf8(written.left(300)));
    if (drawing->exitStatus() != QProcess::NormalExit || drawing->exitCode() != 0) return refuse(address, QStringLiteral("not drawn"));
    auto image = LogoPicture::decode(written);
    if (!image) return refuse(address, image.error());
    // Stored before the signal, so a receiver that calls picture() at once gets the image.
    entry.image = std::move(*image);
    emit arrived(address);
}

void RemoteLogos::refuse(const QUrl& address, const QString& why) {
    ORV_LOG(appNetwork) << "logo " << shown(address) << " not shown: " << why;
}

}  // namespace orvelle::app
