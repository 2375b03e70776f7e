#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace orvelle::app {

// Keeps a pop-up hanging from its anchor and inside the available area of the anchor's screen, placed
// from its real size: when it shows, and again whenever its size changes while it shows (the tray's panel
// fills in after it opens, and grows).
class PopupPlacer : public QObject {
    Q_OBJECT
public:
    explicit PopupPlacer(QWidget* popup);

    // Where the pop-up hangs from (screen coordinates); a shown pop-up moves there at once.
    void setAnchor(QPoint anchor);
    QPoint anchor() const { return anchor_; }
    void place();

    // The box of that size centred across the anchor with its top at it, moved inside `area` (to its
    // top-left corner where the box is larger than the area).
    static QRect box(QPoint anchor, QSize size, const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> popup_;
    QPoint anchor_;
};

}  // namespace orvelle::app
