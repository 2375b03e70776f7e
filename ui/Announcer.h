#pragma once

#include <QString>

namespace orvelle::ui {

// Asks assistive technologies to read a text out. Models announce through this interface so that a test
// can record what was announced; the composition root hands the widget-based one (WidgetAnnouncer) to the
// models that announce.
class Announcer {
public:
    static constexpr int highPriority = 90;

    virtual ~Announcer() = default;
    // Returns false when there was no window to announce on (nothing was said).
    virtual bool announce(const QString& text, int priority) = 0;
};

}  // namespace orvelle::ui
