#pragma once

#include "ui/Announcer.h"

class QWidget;

namespace orvelle::ui {

// Announces through Qt's accessibility bridge: on the active window, else on the application's main
// window (the top-level widget named "main"), a small live region takes the text and raises an alert.
class WidgetAnnouncer final : public Announcer {
public:
    bool announce(const QString& text, int priority) override;

    // The window an announcement would go to now, or null.
    static QWidget* targetWindow();
};

}  // namespace orvelle::ui
