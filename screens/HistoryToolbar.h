#pragma once

#include "screens/HistoryScreenModel.h"
#include "ui/InteractiveButton.h"
#include "ui/Theme.h"

#include <QFont>
#include <QWidget>

class QLineEdit;
class QMenu;
class QHBoxLayout;

namespace orvelle::ui { class RefreshButton; }
namespace orvelle::ui { class TextButton; }
namespace orvelle::ui { class TickBox; }
namespace orvelle::screens {
}

namespace orvelle::screens {

// A toolbar chip: white (249 while hovered) with a light border, 34 high, 12 in from each side; its
// content is bars and a title, a text, or a symbol.
class ToolbarChip : public ui::InteractiveButton {
    Q_OBJECT
public:
    struct Content {
        QList<qreal> bars{};
        Qt::Alignment barAlignment = Qt::AlignLeft;
        QString title{};
        QFont font{};
        QString symbol{};
        qreal symbolSize = 13;
    };
    ToolbarChip(Content content, const QString& accessibleName, QWidget* parent = nullptr);

    static constexpr QColor restFill = ui::Theme::onInk, hoverFill = ui::Theme::fillHover;
    static constexpr QColor restBorder = ui::Theme::fillSubtle, hoverBorder = ui::Theme::lineHover;

protected:
    QSize labelSizeHint() const override;
    void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) override;

private:
    qreal contentWidth() const;
    Content content_;
};

// The toolbar of the history list: search field, Sort and Filter menus, refresh, and the clean-up slot.
class HistoryToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr QLatin1StringView searchAccessibleName{"Search history"};

    explicit HistoryToolbar(HistoryScreenModel& screen, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return search_; }
    // The menus as they are when opened now.
    QMenu* sortMenu();
    QMenu* filterMenu();
    ToolbarChip* cleanUpButton() const { return cleanUp_; }
    ui::TextButton* removeSelectedButton() const { return remove_; }
    ToolbarChip* leaveButton() const { return leave_; }
    QSize sizeHint() const override { return QSize(900, 58); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    HistoryScreenModel& screen_;
    QWidget* searchFrame_;
    QLineEdit* search_;
    ToolbarChip* sort_;
    ToolbarChip* filter_;
    ui::RefreshButton* refresh_;
    ToolbarChip* cleanUp_;
    ui::TextButton* remove_;
    ToolbarChip* leave_;
    QMenu* menu_ = nullptr;
};

// The column titles under the toolbar, led by the select-all tick box in clean-up mode.
class HistoryColumnHeader : public QWidget {
    Q_OBJECT
public:
    explicit HistoryColumnHeader(HistoryScreenModel& screen, QWidget* parent = nullptr);
    ui::TickBox* tickBox() const { return tick_; }
    QSize sizeHint() const override { return QSize(900, 44); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void follow();
    HistoryScreenModel& screen_;
    ui::TickBox* tick_;
};

}  // namespace orvelle::screens
