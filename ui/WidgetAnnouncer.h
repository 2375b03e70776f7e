#pragma once

#include "core/Clock.h"
#include "ui/Announcer.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class QWidget;

namespace orvelle::ui {

// Announces through Qt's accessibility bridge, the way Linux screen readers speak a passing message: on the
// active window, else on the application's main window (the top-level widget named "main"), a notification
// with the text in a label becomes showing (Qt 6.4 has no announcement event; a notification becoming
// showing is what the screen reader reads out), and leaves the tree again after `hold`. It shows once the
// event that asked for it is handled, on the window the user is on by then: a confirmation that closes
// right after its action told its outcome would otherwise take the message away before it was read.
class WidgetAnnouncer final : public Announcer {
public:
    explicit WidgetAnnouncer(Clock& clock) : clock_(clock) {}
    bool announce(const QString& text, int priority) override;

    // The window an announcement would go to now, or null: a window that is hiding is no longer one.
    static QWidget* targetWindow();
    // How long the notification stays for a screen reader to read: long enough for a busy one to come to
    // it, short enough that one walking the window later never meets a message no longer on screen.
    static constexpr std::chrono::seconds hold{3};

private:
    void show(const QString& text, int priority);

    Clock& clock_;
    QObject life_;  // what is still to be said goes with the announcer
    QPointer<QWidget> shown_;
    TimerHandle leave_;
};

}  // namespace orvelle::ui
