#pragma once

#include "ui/Drawing.h"
#include "ui/KeyboardPlace.h"
#include "ui/TabStops.h"
#include "ui/Theme.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace orvelle::ui {

// A modal sheet over a page. The host is a backdrop laid over the whole page: it dims the page and takes
// every click, wheel turn and key meant for it, so nothing behind the sheet can be used while the sheet
// is up. The sheet sits centred on the backdrop with a shadow along its edge, as wide as it asks and as
// tall as its content needs at that width (it follows its content when that changes). The keyboard focus
// goes into the sheet, on its first control (`firstControl`: the one the sheet starts the keyboard on,
// else its first Tab stop), and stays there; Tab cycles through the sheet's controls only.
//
// The backdrop goes, with the sheet, once the sheet is hidden or destroyed; the focus then goes back to
// where it was before the sheet came, or to the page's first control when that is gone.
//
// A screen reader meets the sheet as a dialog named by the title it shows.
class SheetHost : public QWidget {
    Q_OBJECT
public:
    // Shows `sheet` (a widget or a dialog; it becomes the host's child) over `page`, announced as `title`.
    static SheetHost* present(QWidget* page, QWidget* sheet, const QString& title);
    // The host of the sheet shown over `page`, if there is one.
    static SheetHost* over(const QWidget* page);

    QWidget* sheet() const { return sheet_; }
    ~SheetHost() override;

    static constexpr QColor dim = Theme::blackVeil25;
    static constexpr QColor edge = Theme::lineFilm;
    static constexpr qreal cornerRadius = 12;
    static constexpr int inset = 16;  // the least room left between the sheet and the page's sides
    static inline const Drawing::Shadow shadow{Theme::shadowToastCard, 24, QPointF(0, 10)};

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    SheetHost(QWidget* page, QWidget* sheet, const QString& title);
    void fit();
    void fitSoon();
    void focusSheet();
    void dismiss();
    bool holds(const QWidget* widget) const;
    bool takesTabFocus(const QWidget* widget) const;
    QWidget* focusAfter() const;

    QPointer<QWidget> page_;
    QPointer<QWidget> sheet_;
    QPointer<QWidget> focusBefore_;
    ControlIdentity identityBefore_;  // to find it again when the page made it anew under the sheet
    std::optional<QPoint> placeBefore_;  // the middle of the control that had the keyboard, in the page
    std::optional<KeyboardPlace> stopBefore_;  // its place among the page's Tab stops
    bool fitQueued_ = false;
    bool focusQueued_ = false;
    bool dismissed_ = false;
};

}  // namespace orvelle::ui
