#pragma once

#include "ui/Theme.h"

#include <QAbstractButton>

namespace orvelle::settings {

// A switch (38 × 22): a capsule track, dark when on, with a white knob. With `readOnly` it only shows a
// state: it ignores the pointer and the keyboard passes it by. Otherwise Tab or a click gives it the
// keyboard, Space and Enter flip it, and it wears the focus ring while it holds the focus.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(const QString& accessibleName, bool readOnly = false, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(38, 22); }
    static constexpr QColor onTrack = ui::Theme::fillNearBlack;
    static constexpr QColor offTrack = ui::Theme::lineControl;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
};

}  // namespace orvelle::settings
