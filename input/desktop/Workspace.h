#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvelle::input {

// A running application as the desktop layer knows it. On X11 there are no bundle identifiers: `appId`
// is the instance part of the window's WM_CLASS, lower-cased ("google-chrome", "org.gnome.gedit").
struct RunningApplication {
    qint64 pid = 0;
    QString name;   // the class part of WM_CLASS, as people know the application
    QString appId;  // empty when the window has no WM_CLASS
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// The front application and the life of other applications.
class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<RunningApplication> frontmost() const = 0;
    virtual qint64 ownPid() const = 0;
    // Whether what holds the keyboard in this program's own windows takes typed text (a field, not a
    // button); none where that cannot be known.
    virtual std::optional<bool> ownFocusTakesText() const { return std::nullopt; }
    virtual bool isRunning(qint64 pid) const = 0;
    // Calls `fn` once when the process ends; the returned id cancels the watch.
    virtual int watchTermination(qint64 pid, std::function<void()> fn) = 0;
    virtual void cancelWatch(int id) = 0;
    // A terminal: the copy chord is never sent there (it would interrupt the running program).
    static bool isTerminal(const RunningApplication& app);
    // The keys that paste there, as a user reads them: a terminal pastes with Ctrl + Shift + V (its
    // Ctrl + V hands the running program a control character).
    static QString pasteKeys(bool terminal) {
        return terminal ? QStringLiteral("Ctrl + Shift + V") : QStringLiteral("Ctrl + V");
    }

signals:
    // Another application (by pid) came to the front.
    void activated(qint64 pid);
};

}  // namespace orvelle::input
