#include "platform/SessionBusSignalSource.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace orvelle::platform {

std::shared_ptr<SignalSource> makeSessionBusSignalSource(const QString& name) {
    return std::make_shared<SessionBusSignalSource>(name);
}

void SessionBusSignalSource::post() {
    QDBusMessage message = QDBusMessage::createSignal(path(), interface(), QStringLiteral("Changed"));
    message << name_;
    QDBusConnection::sessionBus().send(message);
}

AsyncStream<Signal>::Ptr SessionBusSignalSource::subscribe() {
    auto stream = AsyncStream<Signal>::create();
    auto* receiver = new SessionBusSignalReceiver(name_, stream);
    const bool connected = QDBusConnection::sessionBus().connect(QString(), path(), interface(), QStringLiteral("Changed"),
                                                                 receiver, SLOT(changed(QString)));
    if (!connected) {
        delete receiver;
        stream->finish();
        return stream;
    }
    // Termination may come on any thread; only this handler ends the receiver, so it is still there,
    // and it is deleted on its own thread.
    stream->setOnTermination([receiver] { receiver->deleteLater(); });
    return stream;
}

void SessionBusSignalReceiver::changed(const QString& name) {
    if (name == name_) stream_->yield(Signal{});
}

}  // namespace orvelle::platform
