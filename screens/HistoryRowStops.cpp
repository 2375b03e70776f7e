#include "screens/HistoryRowStops.h"

#include "ui/FocusVisible.h"
#include "screens/HistoryRowLayout.h"
#include "ui/AccessibleRole.h"
#include "ui/SymbolButton.h"
#include "ui/TickBox.h"

namespace orvelle::screens {

namespace {

ui::SymbolButton* action(const QString& symbol, QWidget* parent) {
    // The look the list paints under the pointer: the symbol at 14 points in a 20 × 20 frame, 5 of padding.
    return new ui::SymbolButton({.name = symbol, .size = 14, .color = HistoryRowLayout::muted,
                                 .frame = QSizeF(HistoryRowLayout::actionSide, HistoryRowLayout::actionSide)},
                                {ui::InteractiveStyle::Hover::ground, 6, QMargins(5, 5, 5, 5)}, QString(), parent);
}

}  // namespace

HistoryRowStops::HistoryRowStops(QUuid id, QWidget* parent) : QWidget(parent), id_(id) {
    ui::AccessibleRole::assign(staticMetaObject, QAccessible::ListItem);
    // The pointer is the list's: it hovers, expands and clicks the painted row beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the keyboard reaches the row; it draws no ring (the list tints it).
    setFocusPolicy(Qt::TabFocus);
    copy_ = action(QStringLiteral("doc.on.doc"), this);
    delete_ = action(QStringLiteral("trash"), this);
    tick_ = new ui::TickBox(false, false, [this] {
        if (onToggleSelected) onToggleSelected();
    }, this);
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        if (onCopy) onCopy();
    });
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        if (onDelete) onDelete();
    });
    for (ui::InteractiveButton* b : {static_cast<ui::InteractiveButton*>(copy_), static_cast<ui::InteractiveButton*>(delete_),
                                     static_cast<ui::InteractiveButton*>(tick_)})
        b->setPainted(false);
    tick_->hide();
}

void HistoryRowStops::set(Content content) {
    if (content == content_ && !content_.rowName.isNull()) return;
    content_ = std::move(content);
    setAccessibleName(content_.rowName);
    setAccessibleDescription(content_.text);
    copy_->setAccessibleName(content_.copyName);
    delete_->setAccessibleName(content_.deleteName);
    tick_->setAccessibleName(content_.tickName);
    tick_->setState(content_.selected, false);
    // In clean-up mode the tick box leads the row and the actions are hidden (and no Tab stops).
    copy_->setVisible(!content_.selecting);
    delete_->setVisible(!content_.selecting);
    tick_->setVisible(content_.selecting);
    const auto place = [](ui::InteractiveButton* b, const QRectF& box) {
        const QSize hint = b->sizeHint();
        const QPointF centre = box.center();
        b->setGeometry(int(std::round(centre.x() - hint.width() / 2.0)), int(std::round(centre.y() - hint.height() / 2.0)),
                       hint.width(), hint.height());
    };
    place(copy_, content_.copy);
    place(delete_, content_.remove);
    if (content_.selecting) place(tick_, content_.tick);
    overlay_.set(content_.texts);
    // Read as laid out: the tick box, the texts (made anew above), then the two actions.
    tick_->lower();
    copy_->raise();
    delete_->raise();
    followKeyboard();
}

QList<QWidget*> HistoryRowStops::stops() const {
    if (content_.selecting) return {const_cast<HistoryRowStops*>(this), tick_};
    return {const_cast<HistoryRowStops*>(this), copy_, delete_};
}

bool HistoryRowStops::holdsKeyboard() const { return hasFocus() || copy_->hasFocus() || delete_->hasFocus() || tick_->hasFocus(); }

bool HistoryRowStops::showsKeyboard() const { return holdsKeyboard() && ui::FocusVisible::isOn(this); }

void HistoryRowStops::followKeyboard() {
    // The actions show for the keyboard as they do under the pointer: both, while it is anywhere on the row
    // and the window shows where the keyboard is (not where the program put it for a mouse user).
    const bool keyed = showsKeyboard() && !content_.selecting;
    copy_->setPainted(keyed);
    delete_->setPainted(keyed);
    tick_->setPainted(ui::FocusVisible::shows(tick_));
}

}  // namespace orvelle::screens
