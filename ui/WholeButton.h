#pragma once

#include <QAbstractButton>
#include <QPainterPath>

namespace orvelle::ui {

// A row or card that is one button as a whole: whatever it shows (a layout of labels, or nothing when a
// painted view lies under it), the whole area takes the click, Tab reaches it, Space and Enter press it,
// it wears the focus ring while it holds the keyboard focus, and screen readers find one push button
// with its accessible name, its parts not read on their own.
class WholeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WholeButton(QWidget* parent = nullptr);

protected:
    // The outline the focus ring follows, for a rectangle the size of the button.
    virtual QPainterPath outline(const QRectF& rect) const;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace orvelle::ui
