#pragma once

#include <QString>

class QWidget;

namespace orvelle::ui {

// A sheet made for a presenter that does not know what it shows: the widget and the title it is
// announced by (the text its header shows).
struct TitledSheet {
    QWidget* widget = nullptr;
    QString title;
};

}  // namespace orvelle::ui
