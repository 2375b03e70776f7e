#pragma once

#include "dictionary/DictionaryWord.h"
#include "ui/AccessibleOverlay.h"
#include "ui/Theme.h"

#include <QWidget>

#include <functional>

namespace orvelle::ui { class SymbolButton; }
namespace orvelle::ui { class TickBox; }
namespace orvelle::dictionary {


// One word of the dictionary list: the tick box in clean-up mode, the word, when it was last used, its
// source with its mark, how often it was used, and the delete button that shows while the pointer is
// over the row or the button holds the keyboard (never in clean-up mode): out of clean-up mode Tab reaches
// it on every row and a screen reader finds it, drawn or not (neither has a pointer to hover with). 59
// high; light grey while hovered or ticked. Once drawn, the row has stand-ins for its four texts.
class DictionaryRow : public QWidget {
    Q_OBJECT
public:
    DictionaryRow(DictionaryWord entry, bool showsSelection, bool isSelected, QWidget* parent = nullptr);

    const DictionaryWord& entry() const { return entry_; }
    void setSelectionState(bool showsSelection, bool isSelected);
    bool isHovering() const { return hovering_; }
    void setHovering(bool hovering);
    // The delete button is drawn.
    bool showsDelete() const;
    ui::SymbolButton* deleteButton() const { return delete_; }
    ui::TickBox* tickBox() const { return tick_; }
    // What screen readers find besides the tick box and the delete button.
    const std::vector<ui::AccessibleElement>& accessibleElements() const { return overlay_.elements(); }

    std::function<void()> onDelete;
    std::function<void()> onToggleSelected;

    static constexpr int height = 59;
    static constexpr QColor highlight = ui::Theme::fillCard;
    // Column widths: word, last used, source; delete column.
    static constexpr int wordWidth = 220, lastUsedWidth = 150, sourceWidth = 200, deleteWidth = 26;

    static constexpr int preferredWidth = 760;
    QSize sizeHint() const override { return QSize(preferredWidth, height); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutChildren();
    void follow();
    void scheduleAccessible();
    void updateAccessible();
    qreal contentLeft() const;

    DictionaryWord entry_;
    bool showsSelection_;
    bool isSelected_;
    bool hovering_ = false;
    ui::TickBox* tick_;
    ui::SymbolButton* delete_;
    ui::AccessibleOverlay overlay_{*this};
    bool drawn_ = false;  // rows never drawn (far down a long list) make no stand-ins
};

}  // namespace orvelle::dictionary
