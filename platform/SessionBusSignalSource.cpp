#include "platform/SessionBusSignalSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>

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
    QPointer<SessionBusSignalReceiver> guard(receiver);
    stream->setOnTermination([guard] {
        if (guard) QMetaObject::invokeMethod(guard.data(), [guard] { delete guard.data(); }, Qt::QueuedConnection);
    });
    return stream;
}

void SessionBusSignalReceiver::changed(const QString& name) {
    if (name == name_) stream_->yield(Signal{});
}

}  // namespace orvelle::platform
