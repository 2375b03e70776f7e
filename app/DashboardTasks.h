#pragma once

#include "core/Clock.h"
#include "screens/DashSidebar.h"

#include <QObject>

#include <functional>

namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::ui { class ToastCenter; }
namespace orvelle { class UserDefaults; }
namespace orvelle::app {


// What the dashboard starts each time it comes on screen and stops when it leaves: the languages tour
// for a user who has not taken it, and the one-time notice that the dictation shortcut took a newer
// form. It also moves the tour on when the user opens the profile screen.
class DashboardTasks : public QObject {
    Q_OBJECT
public:
    using Destination = screens::DashSidebar::Destination;
    static constexpr auto tourDelay = std::chrono::milliseconds(900);
    static constexpr auto noticePoll = std::chrono::milliseconds(200);
    static constexpr auto noticeDelay = std::chrono::milliseconds(700);

    struct Inputs {
        settingsmodels::SpokenLanguages& languages;
        ui::ToastCenter& toasts;
        UserDefaults& defaults;
        std::function<Destination()> destination;
        // The application is the active one and has a key window.
        std::function<bool()> isActiveWithKeyWindow;
        // The shortcut in force, by its keys' names ("Right Ctrl + Alt").
        std::function<QString()> shortcutName;
    };

    DashboardTasks(Inputs in, Clock& clock, QObject* parent = nullptr);

    void appeared();
    void disappeared();
    void destinationChanged(Destination destination);

private:
    void startTourIfNeeded();
    void showShortcutNotice();

    Inputs in_;
    Clock& clock_;
    TimerHandle tourStart_;
    TimerHandle notice_;
};

}  // namespace orvelle::app
