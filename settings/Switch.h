#pragma once

#include "ui/Theme.h"

#include <QAbstractButton>

namespace orvelle::settings {

// A switch (38 × 22): a capsule track, dark when on, with a white knob. With `readOnly` it only shows a
// state and ignores the pointer.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(const QString& accessibleName, bool readOnly = false, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(38, 22); }
    static constexpr QColor onTrack = ui::Theme::fillNearBlack;
    static constexpr QColor offTrack = ui::Theme::lineControl;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace orvelle::settings
