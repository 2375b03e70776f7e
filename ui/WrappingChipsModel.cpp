/*
 * Keeps the state behind a block of chips and turns pointer and click events into callbacks.
 * Setters of plain values return early when nothing changes, so a signal means a real change.
 * Hover and clicks both pass through isClickable(), and face() combines the same state into a
 * look.
 */
#include "ui/WrappingChipsModel.h"

namespace orvelle::ui {

WrappingChipsModel::WrappingChipsModel(QObject* parent) : QObject(parent) {}

void WrappingChipsModel::setTerms(const QStringList& terms) {
    if (terms == terms_) return;
    terms_ = terms;  // the hovered term stays, as it does when the selection changes
    emit termsChanged();
}

void WrappingChipsModel::setSelected(const std::optional<QString>& selected) {
    if (selected == selected_) return;
    selected_ = selected;
    emit selectedChanged();
}

void WrappingChipsModel::setFilled(bool filled) {
    if (filled == isFilled_) return;
    isFilled_ = filled;
    emit lookChanged();
}

void WrappingChipsModel::setStyle(Style style) {
    if (style == style_) return;
    style_ = style;
    emit lookChanged();
}

void WrappingChipsModel::setActionable(std::function<bool(const QString&)> isActionable) {
    // Two std::function objects cannot be compared, so there is no early return and lookChanged
    // goes out on each call.
    isActionable_ = std::move(isActionable);
    emit lookChanged();
}

void WrappingChipsModel::setOnHoverChange(std::function<void(const std::optional<QString>&)> onHoverChange) {
    onHoverChange_ = std::move(onHoverChange);
}

void WrappingChipsModel::setOnSelect(std::function<void(const QString&)> onSelect) {
    onSelect_ = std::move(onSelect);
    emit lookChanged();
}

bool WrappingChipsModel::isClickable(const QString& term) const {
    // onSelect_ is tested first, so the rule is not asked while clicks lead nowhere.
    return onSelect_ && (!isActionable_ || isActionable_(term));
}

ChipFace WrappingChipsModel::face(const QString& term) const {
    // A chip that cannot be clicked never shows the hovered look.
    return ChipFace::of(style_, isSelected(term), isHovered(term) && isClickable(term), isFilled_);
}

void WrappingChipsModel::setHovering(const QString& term, bool inside) {
    if (!isClickable(term)) return;
    const auto before = hovered_;
    if (inside) hovered_ = term;
    else if (hovered_ == term) hovered_.reset();
    if (hovered_ != before) emit hoveredChanged();
    if (onHoverChange_) onHoverChange_(hovered_);
}

void WrappingChipsModel::activate(const QString& term) {
    if (isClickable(term)) onSelect_(term);
}

}  // namespace orvelle::ui
