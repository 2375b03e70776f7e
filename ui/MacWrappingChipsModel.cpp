/*
 * Holds the state behind a set of chips and decides which can be clicked and how each looks.
 * Setters for plain values return early when nothing changes and otherwise emit a signal for the
 * views. Hover and click reports both pass through isClickable(), so terms that cannot be selected
 * cause no callbacks.
 */
#include "ui/MacWrappingChipsModel.h"

namespace orvelle {

MacWrappingChipsModel::MacWrappingChipsModel(QObject* parent) : QObject(parent) {}

void MacWrappingChipsModel::setTerms(const QStringList& terms) {
    if (terms == terms_) return;
    terms_ = terms;  // the hovered term stays, as it does when the selection changes
    emit termsChanged();
}

void MacWrappingChipsModel::setSelected(const std::optional<QString>& selected) {
    if (selected == selected_) return;
    selected_ = selected;
    emit selectedChanged();
}

void MacWrappingChipsModel::setFilled(bool filled) {
    if (filled == isFilled_) return;
    isFilled_ = filled;
    emit lookChanged();
}

void MacWrappingChipsModel::setStyle(Style style) {
    if (style == style_) return;
    style_ = style;
    emit lookChanged();
}

void MacWrappingChipsModel::setActionable(std::function<bool(const QString&)> isActionable) {
    // Two std::function values cannot be compared, so lookChanged is emitted on every call.
    isActionable_ = std::move(isActionable);
    emit lookChanged();
}

void MacWrappingChipsModel::setOnHoverChange(std::function<void(const std::optional<QString>&)> onHoverChange) {
    onHoverChange_ = std::move(onHoverChange);
}

void MacWrappingChipsModel::setOnSelect(std::function<void(const QString&)> onSelect) {
    // Whether a handler is present decides if terms are clickable, and with it the hovered look in
    // face(), hence the signal.
    onSelect_ = std::move(onSelect);
    emit lookChanged();
}

bool MacWrappingChipsModel::isClickable(const QString& term) const {
    // Without a select handler no term is clickable; with one but no predicate, all are.
    return onSelect_ && (!isActionable_ || isActionable_(term));
}

MacChipFace MacWrappingChipsModel::face(const QString& term) const {
    // A chip that cannot be clicked never shows the hovered look.
    return MacChipFace::of(style_, isSelected(term), isHovered(term) && isClickable(term), isFilled_);
}

void MacWrappingChipsModel::setHovering(const QString& term, bool inside) {
    if (!isClickable(term)) return;
    const auto before = hovered_;
    if (inside) hovered_ = term;
    else if (hovered_ == term) hovered_.reset();
    if (hovered_ != before) emit hoveredChanged();
    // Called for every accepted report, even when the hover did not change: in the case above the
    // callback receives b twice.
    if (onHoverChange_) onHoverChange_(hovered_);
}

void MacWrappingChipsModel::activate(const QString& term) {
    if (isClickable(term)) onSelect_(term);
}

}  // namespace orvelle
