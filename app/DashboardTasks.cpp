#include "app/DashboardTasks.h"

#include "core/UserDefaults.h"
#include "input/shortcut/DictationShortcut.h"
#include "settingsmodels/SpokenLanguages.h"
#include "ui/ToastCenter.h"

#include <QUuid>

namespace orvelle::app {

DashboardTasks::DashboardTasks(Inputs in, Clock& clock, QObject* parent)
    : QObject(parent), in_(std::move(in)), clock_(clock) {}

void DashboardTasks::appeared() {
    startTourIfNeeded();
    showShortcutNotice();
}

void DashboardTasks::disappeared() {
    // Leaving the screen cancels both waits; an owed notice keeps its key and comes with the next dashboard.
    tourStart_.cancel();
    notice_.cancel();
}

void DashboardTasks::startTourIfNeeded() {
    if (in_.languages.hasToured()) return;
    tourStart_ = clock_.after(tourDelay, this, [this] {
        // The tour starts only on Home; another screen means no tour this time.
        if (in_.destination() != Destination::home) return;
        in_.languages.setTour(settingsmodels::LanguagesTourStep::intro);
        // The step is set a turn before the tour becomes visible, so the layer fades it in.
        in_.languages.revealTour();
    });
}

void DashboardTasks::destinationChanged(Destination destination) {
    if (destination == Destination::you && in_.languages.tour() == settingsmodels::LanguagesTourStep::openYou)
        in_.languages.setTour(settingsmodels::LanguagesTourStep::languages);
}

void DashboardTasks::showShortcutNotice() {
    if (!in_.defaults.string(input::DictationShortcuts::migratedFromKey)) return;
    auto show = [this] {
        notice_ = clock_.after(noticeDelay, this, [this] {
            in_.toasts.show({QUuid::createUuid(), ui::ToastCenter::Kind::done,
                             QStringLiteral("Your dictation shortcut is now ") + in_.shortcutName(), std::nullopt});
            in_.defaults.remove(input::DictationShortcuts::migratedFromKey);
        });
    };
    if (in_.isActiveWithKeyWindow()) return show();
    // Wait until the user can see it: the application active with a key window.
    notice_ = clock_.every(noticePoll, this, [this, show] {
        if (in_.isActiveWithKeyWindow()) show();
    });
}

}  // namespace orvelle::app
