#pragma once

#include "ui/InteractiveButton.h"
#include "ui/Theme.h"

#include <functional>

namespace orvelle::ui {

class Spinner;
class Tween;

// A square 34 × 34 refresh button that draws its own hover (a grey 249 fill with a darker border). While
// busy it shows a spinner, is disabled and shows no hover. A click starts the action and returns at once;
// showing busy is the caller's business.
class RefreshButton : public InteractiveButton {
    Q_OBJECT
public:
    RefreshButton(bool isBusy, std::function<void()> action, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    // The pointer is over the button (busy or not).
    bool isPointerOver() const { return pointerOver_; }
    // Whether the hover fill and border show: exactly while the pointer is over and not busy.
    bool showsHighlight() const { return pointerOver_ && !busy_; }
    qreal highlightProgress() const;

    static constexpr QColor borderColor = Theme::lineControl;
    static constexpr QColor borderHover = Theme::lineHover;
    static constexpr QColor iconColor = Theme::inkSubdued;

protected:
    QSize labelSizeHint() const override { return QSize(34, 34); }
    void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void follow();

    bool busy_ = false;
    bool pointerOver_ = false;
    Tween* highlight_;
    Spinner* spinner_;
};

}  // namespace orvelle::ui
