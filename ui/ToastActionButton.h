#pragma once

#include <QAbstractButton>

namespace orvelle::ui {

class Tween;

// The button of a toast ("Try again"): white text on a translucent white pill that brightens under the
// pointer. Tab reaches it, Space and Enter press it, and it wears the focus ring while it holds the focus.
class ToastActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToastActionButton(const QString& title, QWidget* parent = nullptr);

    bool isHovering() const { return hovering_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void setHovering(bool on);

    bool hovering_ = false;
    Tween* hover_;
};

}  // namespace orvelle::ui
