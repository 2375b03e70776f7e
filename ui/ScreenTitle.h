#pragma once

#include <QFont>
#include <QString>

class QLabel;

namespace orvelle::ui {

// The title at the top of a dashboard screen or sheet: 20-pt semibold, set a little tighter.
QFont screenTitleFont();
// That title as a label in ink, inset 24 on every side, as each dashboard screen opens with it.
QLabel* makeScreenTitle(const QString& text);

}  // namespace orvelle::ui
