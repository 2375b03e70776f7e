#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace orvelle::ui {

// The title at the top of a dashboard screen or sheet: 20-pt semibold, set a little tighter.
QFont screenTitleFont();
// That title as a label in ink, inset 24 on every side, as each dashboard screen opens with it; a screen
// reader finds it as the page's heading.
QLabel* makeScreenTitle(const QString& text);

class ScreenTitleLabel : public QLabel {
    Q_OBJECT
public:
    explicit ScreenTitleLabel(const QString& text);
};

}  // namespace orvelle::ui
