/*
 * Holds at most one toast together with the countdown that removes it. Showing a toast stores it,
 * signals the change, arms the timer and then announces the text. Expiry, dismissal and hovering
 * all act on that same slot and timer, and listeners learn of changes through two separate
 * signals, one for the toast and one for the countdown.
 */
#include "ui/ToastCenter.h"

#include "ui/Announcer.h"
#include "ui/Theme.h"
#include "ui/TextUnits.h"

#include <QPointer>

namespace orvelle::ui {

using namespace std::chrono_literals;

Duration ToastCenter::lifetime(Kind kind) { return kind == Kind::failed ? Duration(6s) : Duration(3s); }

QString ToastCenter::symbolName(Kind kind) {
    return kind == Kind::failed ? QStringLiteral("exclamationmark") : QStringLiteral("checkmark");
}

QColor ToastCenter::discColor(Kind kind) { return kind == Kind::failed ? Theme::toastFailed : Theme::toastDone; }

QString toString(ToastCenter::Kind kind) {
    return kind == ToastCenter::Kind::failed ? QStringLiteral("failed") : QStringLiteral("done");
}

// Reverses toString by exact, case-sensitive match; other text, such as "Done", gives nullopt.
std::optional<ToastCenter::Kind> toastKindFromString(const QString& text) {
    if (text == QLatin1String("done")) return ToastCenter::Kind::done;
    if (text == QLatin1String("failed")) return ToastCenter::Kind::failed;
    return std::nullopt;
}


ToastCenter::ToastCenter(Clock& clock, Announcer& announcer, QObject* parent)
    : QObject(parent), clock_(clock), announcer_(announcer) {}

void ToastCenter::show(const Toast& toast) {
    current_ = toast;
    emit currentChanged();
    scheduleDismiss(toast);
    // Without a window to speak on, the toast still shows, unannounced.
    announcer_.announce(toast.text, Announcer::highPriority);
}

void ToastCenter::showFailure(const QString& message, std::function<void()> retry) {
    // The new id makes a repeated message count as a new toast, even when its text is unchanged.
    show(Toast{QUuid::createUuid(), Kind::failed, retryText(message), Action{QStringLiteral("Try again"), std::move(retry)}});
}

void ToastCenter::showDone(const QString& message) {
    show(Toast{QUuid::createUuid(), Kind::done, message, std::nullopt});
}

void ToastCenter::scheduleDismiss(const Toast& toast) {
    // A toast shown again keeps its id, so the id check alone would let its first countdown end it
    // early. Cancelling here gives it a full new lifetime.
    timer_.cancel();
    // The timer is owned by this centre (and bound to it as context), so it never outlives it; the id
    // check leaves a newer toast alone.
    const QUuid id = toast.id;
    timer_ = clock_.after(lifetime(toast.kind), this, [this, id] {
        if (current_ && current_->id == id) {
            current_.reset();
            emit currentChanged();
        }
    });
    emit timerChanged();
}

void ToastCenter::dismiss() {
    // Read before cancel(), which ends the countdown. A toast held by the pointer has no timer, so
    // only currentChanged is emitted for it.
    const bool hadTimer = timer_.active();
    timer_.cancel();
    if (hadTimer) emit timerChanged();
    if (current_) {
        current_.reset();
        emit currentChanged();
    }
}

void ToastCenter::setHovering(bool hovering) {
    // Without this, leaving an empty slot would go on to dereference current_ below.
    if (!current_) return;
    if (hovering) {
        if (timer_.active()) {
            timer_.cancel();
            emit timerChanged();
        }
        return;
    }
    // Leaving starts the whole lifetime again, not what was left of it.
    scheduleDismiss(*current_);
}

QString ToastCenter::retryText(const QString& message) {
    const QString trimmed = TextUnits::trimSpacesAndTabs(message);
    // Each of these endings follows a finished sentence, whose own full stop stays: "Server busy.
    // Please try again." becomes "Server busy."
    for (const QString& ending : {QStringLiteral(" Try again."), QStringLiteral(" Please try again.")}) {
        if (TextUnits::hasCharacterSuffix(trimmed, ending) &&
            TextUnits::characterCount(trimmed) > TextUnits::characterCount(ending))
            return TextUnits::dropCharacterSuffix(trimmed, ending);
    }
    // These endings carry the sentence's full stop away with them, so one is put back: "Check your
    // connection and try again." becomes "Check your connection."
    for (const QString& ending : {QStringLiteral(" and try again."), QStringLiteral(", then try again.")}) {
        if (TextUnits::hasCharacterSuffix(trimmed, ending)) return TextUnits::dropCharacterSuffix(trimmed, ending) + u'.';
    }
    return trimmed;
}

}  // namespace orvelle::ui
