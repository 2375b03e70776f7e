#pragma once

#include "screens/HistoryScreenTexts.h"
#include "screens/ApplicationIcon.h"
#include "screens/HistoryScreenModel.h"
#include "ui/AccessibleOverlay.h"

#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <vector>

namespace orvelle::ui { class Tween; }
namespace orvelle::screens { class HistoryRowStops; }

namespace orvelle::screens {

// The rows of the history list, painted: only the rows inside the exposed area are drawn, so a long
// history scrolls as fast as a short one. Each row keeps its own hover and expansion here; everything
// it does to the history goes through the screen model. With no visible record it shows the
// "No dictations contain …" line. Screen readers find the texts and buttons of the rows in view, and Tab
// reaches each row and its buttons (HistoryRowStops over the rows in view and one beyond each end, so that
// Tab walks on into the rows the page scrolls to).
class HistoryListView : public QWidget {
    Q_OBJECT
public:
    HistoryListView(HistoryScreenModel& screen, HistoryScreenTexts::LanguageName languages,
                    ApplicationIcons& icons, QWidget* parent = nullptr);
    ~HistoryListView() override;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    int rowCount() const { return int(rows_.size()); }
    // The row's rectangle in this widget.
    QRectF rowRect(int index) const;
    bool isExpanded(const QUuid& id) const { return expanded_.contains(id); }
    bool isExpandable(int index) const;
    // Clicks on a row's parts, as the pointer would make them.
    void clickText(int index);
    void setHoveredRow(int index);
    int hoveredRow() const { return hovered_; }
    // Rows painted by the last paint (for the scrolling check).
    int lastPaintedRows() const { return lastPainted_; }
    // What screen readers find: the texts of the rows in view (and their buttons, which are the rows'
    // stops), or the line shown when no row is.
    std::vector<ui::AccessibleElement> accessibleElements() const;
    // The keyboard's ways into the rows now laid over them, top to bottom.
    std::vector<HistoryRowStops*> rowStops() const;
    // The row the keyboard is on (the row itself or one of its buttons), or -1.
    int keyboardRow() const;

    static qreal lineHeight();
    static qreal lineInset() { return HistoryRowLayout_lineInset(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool event(QEvent*) override;

private:
    static qreal HistoryRowLayout_lineInset();
    struct Row {
        storage::HistoryRecord record;
        qreal top = 0;
        qreal height = 0;
        mutable int expandable = -1;  // measured on first need
        mutable QString timeLabel;    // formatted on first paint
    };
    void rebuild();
    void relayout();
    int rowAt(qreal y) const;
    qreal expandedTextHeight(const Row& row) const;
    void paintRow(QPainter& p, const Row& row, int index) const;
    const QString& timeLabel(const Row& row) const;
    // The rows inside the part of the list that shows, as [first, end).
    std::pair<int, int> rowsInView() const;
    void scheduleAccessible();
    void updateAccessible();
    void placeRowStops(std::pair<int, int> rows);
    void followKeyboard();
    bool keyedTickPainted() const;
    const QPixmap& badge() const;

    HistoryScreenModel& screen_;
    HistoryScreenTexts::LanguageName languages_;
    ApplicationIcons& icons_;
    std::vector<Row> rows_;
    QSet<QUuid> expanded_;
    int hovered_ = -1;
    // The hover blend of the row under the pointer and of the one it just left (0 at rest, 1 hovered).
    int leaving_ = -1;
    ui::Tween* hoverIn_;
    ui::Tween* hoverOut_;
    enum class Action { none, copy, remove };
    Action hoveredAction_ = Action::none;
    qreal total_ = 0;
    QString emptyLine_;
    mutable QPixmap badge_;
    mutable int lastPainted_ = 0;
    ui::AccessibleOverlay overlay_{*this};
    std::pair<int, int> accessibleRows_{0, 0};
    std::vector<HistoryRowStops*> stops_;
    int keyRow_ = -1;
    QMetaObject::Connection focusFollow_;
};

}  // namespace orvelle::screens
