#pragma once

#include "core/Clock.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orvelle::ui {

class Announcer;

// The main window's single toast slot: one notice at a time in the bottom-right corner, replaced (not
// queued) by the next, gone by itself after 3 s (done) or 6 s (failed) unless the pointer rests on it.
class ToastCenter : public QObject {
    Q_OBJECT
public:
    enum class Kind { done, failed };

    struct Action {
        QString title;
        std::function<void()> run;
    };

    // Identified by `id`: showing the same toast again keeps its card; toasts have no equality.
    struct Toast {
        QUuid id;
        Kind kind = Kind::done;
        QString text;
        std::optional<Action> action;
    };

    // The fixed traits of a kind: how long it stays, its symbol and the colour of the disc behind it.
    static Duration lifetime(Kind kind);
    static QString symbolName(Kind kind);
    static QColor discColor(Kind kind);

    ToastCenter(Clock& clock, Announcer& announcer, QObject* parent = nullptr);

    const std::optional<Toast>& current() const { return current_; }
    // True while a countdown is armed and has not fired.
    bool isCountingDown() const { return timer_.active(); }

    void show(const Toast& toast);
    // A "Try again" failure: the text is retryText(message), the action runs `retry`.
    void showFailure(const QString& message, std::function<void()> retry);
    // A success notice with a new id and no action.
    void showDone(const QString& message);
    void dismiss();
    void setHovering(bool hovering);

    // The text of a toast that carries a "Try again" button: the message without its own advice to try
    // again, since the button says it.
    static QString retryText(const QString& message);

signals:
    // Also emitted when the same toast is shown again.
    void currentChanged();
    void timerChanged();

private:
    void scheduleDismiss(const Toast& toast);

    Clock& clock_;
    Announcer& announcer_;
    std::optional<Toast> current_;
    TimerHandle timer_;
};

QString toString(ToastCenter::Kind kind);
std::optional<ToastCenter::Kind> toastKindFromString(const QString& text);

}  // namespace orvelle::ui
