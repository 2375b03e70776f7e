/*
 * Carries named change notifications over the session bus: posting sends one common signal with
 * the name as its argument, and each subscription registers a receiver that passes on the signals
 * bearing its own name.
 */
#pragma once

#include "platform/SignalSource.h"

#include <QObject>

namespace orvelle::platform {

// Posts and receives "org.orvelle.SharedState.Changed(name)" on the session bus.
class SessionBusSignalSource final : public SignalSource {
public:
    explicit SessionBusSignalSource(QString name) : name_(std::move(name)) {}
    const QString& name() const override { return name_; }
    void post() override;
    AsyncStream<Signal>::Ptr subscribe() override;

    static QString path() { return QStringLiteral("/org/orvelle/SharedState"); }
    static QString interface() { return QStringLiteral("org.orvelle.SharedState"); }

private:
    QString name_;
};

// One subscription's receiver of the bus signal.
class SessionBusSignalReceiver : public QObject {
    Q_OBJECT
public:
    SessionBusSignalReceiver(QString name, AsyncStream<Signal>::Ptr stream) : name_(std::move(name)), stream_(std::move(stream)) {}

public slots:
    // subscribe() connects this slot by its text signature, so a changed name or parameter still
    // compiles and shows up only as a failed connect.
    void changed(const QString& name);

private:
    QString name_;
    AsyncStream<Signal>::Ptr stream_;
};

}  // namespace orvelle::platform
