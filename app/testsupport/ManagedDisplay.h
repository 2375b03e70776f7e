#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace orvelle::testing {

// An X server of the test's own with a window manager (openbox) on it, so that the program's windows are
// framed, stacked and focused as on a desktop; the test session's shared server runs none. While it
// lives, this process's DISPLAY names it, so that what the test opens afterwards goes there too.
class ManagedDisplay {
public:
    ManagedDisplay();
    ~ManagedDisplay();
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    // Empty once the window manager runs; otherwise what is missing.
    const QString& failure() const { return failure_; }

private:
    // Empty once both run; otherwise why not.
    QString startServers(const QString& xvfb, const QString& openbox);
    void stopServers();
    bool managerRuns() const;

    QProcess server_;
    QProcess manager_;
    QByteArray name_;
    QByteArray previousDisplay_;
    QString failure_;
};

}  // namespace orvelle::testing
