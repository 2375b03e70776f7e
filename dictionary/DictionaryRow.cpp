/*
 * Draws one dictionary word as a row painted by hand, with two real child widgets on it: a tick
 * box for clean-up mode and a delete button. Changes of mode, tick, hover or button focus go
 * through follow(), which brings both children and the accessible texts in line with the fields;
 * the callers then ask for a repaint. Clicks go out through onDelete and onToggleSelected, which
 * the owner fills in after construction. The painted columns and the accessible rectangles are
 * worked out separately from the same widths, so a change to one needs the same change in the
 * other.
 */
#include "dictionary/DictionaryRow.h"

#include "ui/FocusVisible.h"
#include "dictionary/DictionaryTexts.h"
#include "ui/TickBox.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/SymbolButton.h"
#include "ui/TextBlock.h"
#include "ui/MixedScriptText.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QPainter>

namespace orvelle::dictionary {

namespace {
constexpr int kPadding = 16;
constexpr int kSpacing = 16;
}  // namespace

// follow() comes last because it uses both tick_ and delete_. It makes no accessible texts here,
// since drawn_ is still false.
DictionaryRow::DictionaryRow(DictionaryWord entry, bool showsSelection, bool isSelected, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), showsSelection_(showsSelection), isSelected_(isSelected) {
    setFixedHeight(height);
    setFocusPolicy(Qt::ClickFocus);
    tick_ = new ui::TickBox(isSelected, false, [this] {
        if (onToggleSelected) onToggleSelected();
    }, this);
    delete_ = new ui::SymbolButton({.name = QStringLiteral("trash"), .size = 14, .color = ui::Theme::inkTertiary, .frame = QSizeF(20, 20)},
                                  {ui::InteractiveStyle::Hover::ground, 6, QMargins(5, 5, 5, 5)},
                                  QStringLiteral("Remove ") + entry_.word, this);
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        if (onDelete) onDelete();
    });
    delete_->installEventFilter(this);
    // Only the button's drawing follows: a long list sees every window state change.
    ui::FocusVisible::follow(this, [this] { delete_->setPainted(showsDelete()); });
    follow();
}

// Drawn for the keyboard only while the window shows where the keyboard is: not where the program put it
// for a mouse user (after a removal by mouse, say).
bool DictionaryRow::showsDelete() const {
    return !showsSelection_ && (hovering_ || ui::FocusVisible::shows(delete_));
}

// Focus on the button changes both whether it is drawn and the row's ground, hence the repaint as
// well. The event is passed on, so the button still handles its own focus.
bool DictionaryRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == delete_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        follow();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

// The screen calls this on its built rows at each selection change; the early return keeps the
// unchanged ones from being laid out and painted again.
void DictionaryRow::setSelectionState(bool showsSelection, bool isSelected) {
    if (showsSelection_ == showsSelection && isSelected_ == isSelected) return;
    showsSelection_ = showsSelection;
    isSelected_ = isSelected;
    follow();
    layoutChildren();
    update();
}

void DictionaryRow::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    follow();
    update();
}

void DictionaryRow::scheduleAccessible() {
    if (drawn_) overlay_.updateLater([this] { updateAccessible(); });
}

// Follows the columns of paintEvent. At width 760 out of clean-up mode the word starts at 16, last
// used at 252, source at 418 and the count at 634, ending at 702.
void DictionaryRow::updateAccessible() {
    using E = ui::AccessibleElement;
    qreal x = contentLeft();
    const auto column = [&](qreal width) {
        const QRectF r(x, 0, width, height);
        x += width + kSpacing;
        return r;
    };
    // Each column() call moves x on, so the order matters; a braced list is evaluated from left to
    // right, which keeps the rectangles with their texts.
    std::vector<E> elements{E::text(entry_.word, column(wordWidth)),
                            E::text(DictionaryTexts::lastUsedText(entry_.lastUsed), column(lastUsedWidth)),
                            E::text(DictionaryTexts::sourceLabel(entry_.source), column(sourceWidth))};
    // In a narrow row the right edge can fall left of x; the width then stops at 0 instead of
    // going negative.
    const qreal timesRight = width() - kPadding - deleteWidth - kSpacing;
    elements.push_back(E::text(DictionaryTexts::timesUsedText(entry_.timesUsed), QRectF(x, 0, std::max<qreal>(0, timesRight - x), height)));
    overlay_.set(std::move(elements));
}

void DictionaryRow::follow() {
    tick_->setVisible(showsSelection_);
    tick_->setState(isSelected_, false);
    tick_->setAccessibleName(DictionaryTexts::tickAccessibleName(entry_.word, isSelected_));
    // Drawn under the pointer or the keyboard, yet there for both out of clean-up mode.
    delete_->setVisible(!showsSelection_);
    delete_->setEnabled(!showsSelection_);
    delete_->setPainted(showsDelete());
    scheduleAccessible();
}

// 16 out of clean-up mode, 48 in it: padding 16, box 16, gap 16.
qreal DictionaryRow::contentLeft() const { return kPadding + (showsSelection_ ? 16 + kSpacing : 0); }

void DictionaryRow::layoutChildren() {
    // The 16-point box stands at the padding, centred on the row; the tick box's hover ground reaches past it.
    tick_->resize(tick_->sizeHint());
    // The centre is (24, 29), as 59 / 2 drops the half; taking off half the widget's size gives
    // its top left corner.
    tick_->move(QPoint(kPadding + 8, height / 2) - QPoint(tick_->width() / 2, tick_->height() / 2));
    // At width 760 the button's corner is at (719, 14), so its box runs from 724 to 744, where the
    // padding begins.
    const QSize hint = delete_->sizeHint();
    // The button's outset reaches 5 past its 20 × 20 box; the box sits at the trailing end of its column.
    delete_->setGeometry(width() - kPadding - 20 - 5, (height - 20) / 2 - 5, hint.width(), hint.height());
}

void DictionaryRow::resizeEvent(QResizeEvent*) {
    layoutChildren();
    scheduleAccessible();
}

void DictionaryRow::enterEvent(QEnterEvent*) { setHovering(true); }

void DictionaryRow::leaveEvent(QEvent*) { setHovering(false); }

void DictionaryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), hovering_ || isSelected_ || showsDelete() ? highlight : QColor(Qt::white));
    // The first paint is what lets accessible texts be made. The flag is set before the call
    // because scheduleAccessible() does nothing while it is false.
    if (!drawn_) {
        drawn_ = true;
        scheduleAccessible();
    }

    qreal x = contentLeft();
    const qreal mid = height / 2.0;

    const ui::MixedScriptText mixed = ui::mixedScriptText(entry_.word, 14, QFont::Normal);
    ui::TextBlock word(mixed.text, ui::Font::system(14), 0, 1);
    word.setFormats(mixed.formats);
    const QSizeF wordSize = word.sizeForWidth(wordWidth);
    word.paint(p, QPointF(x, mid - wordSize.height() / 2), wordWidth, ui::Theme::ink);
    x += wordWidth + kSpacing;

    const QFont small = ui::Font::system(13);
    p.setFont(small);
    p.setPen(ui::Theme::inkTertiary);
    p.drawText(QRectF(x, 0, lastUsedWidth, height), Qt::AlignVCenter | Qt::AlignLeft,
               DictionaryTexts::lastUsedText(entry_.lastUsed));
    x += lastUsedWidth + kSpacing;

    // The mark takes 16 points and a gap of 8 follows, so the label starts 24 in and is cut with
    // an ellipsis at 176 of the column's 200.
    const auto mark = DictionaryTexts::sourceMark(entry_.source);
    ui::Glyphs::paint(p, mark.glyph, QRectF(x, mid - 8, 16, 16), mark.tint);
    p.setPen(ui::Theme::ink);
    const QString label = p.fontMetrics().elidedText(DictionaryTexts::sourceLabel(entry_.source), Qt::ElideRight, sourceWidth - 24);
    p.drawText(QRectF(x + 24, 0, sourceWidth - 24, height), Qt::AlignVCenter | Qt::AlignLeft, label);
    x += sourceWidth + kSpacing;

    const qreal timesRight = width() - kPadding - deleteWidth - kSpacing;
    p.setPen(ui::Theme::inkTertiary);
    p.drawText(QRectF(x, 0, std::max<qreal>(0, timesRight - x), height), Qt::AlignVCenter | Qt::AlignRight,
               DictionaryTexts::timesUsedText(entry_.timesUsed));
}

}  // namespace orvelle::dictionary
