#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace orvelle::testing {

// Another computer's desktop session, on the test session's X server: a D-Bus session bus of its own with
// a Secret Service on it, unlocked with a throwaway password, so that what the program keeps in its
// keyring there is apart from every other session's. Both end with it.
class PrivateSession {
public:
    PrivateSession();
    ~PrivateSession();
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    // The bus is up and the Secret Service answers on it.
    bool isReady() const { return ready_; }
    QString busAddress() const { return address_; }
    // `base` on this session's bus. The accessibility bus this bus gives is the test session's, as the X
    // server is, so that a test reads every program's windows on one bus; the test's event loop answers it.
    QProcessEnvironment environment(QProcessEnvironment base) const;

private:
    bool start();

    QTemporaryDir scratch_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    std::unique_ptr<QObject> accessibility_;  // answers on the bus for the accessibility bus
    bool ready_ = false;
};

}  // namespace orvelle::testing
