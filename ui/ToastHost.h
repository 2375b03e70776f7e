#pragma once

#include <QPointer>
#include <QWidget>

namespace orvelle::ui {

class ToastCenter;
class ToastView;

// Draws a ToastCenter in the bottom-right corner of its parent: it covers the parent, places the
// current toast 16 points from the corner, animates toasts in and out, and passes the pointer through to
// the content underneath everywhere except over a toast.
class ToastHost : public QWidget {
    Q_OBJECT
public:
    // `center` may be null: then the host shows nothing.
    ToastHost(ToastCenter* center, QWidget* parent);
    ~ToastHost() override;

    ToastView* currentView() const { return current_; }

    static constexpr int padding = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void place(ToastView* view, qreal progress, bool leaving);
    void updateMask();
    void runAction();

    QPointer<ToastCenter> center_;
    QPointer<ToastView> current_;
    // The cards' shadows, painted by a sibling just below the host that lets every click through, so
    // that only the cards themselves take the pointer.
    QPointer<QWidget> shadows_;
};

}  // namespace orvelle::ui
