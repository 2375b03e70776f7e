#pragma once

#include "ui/ChipFace.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvelle::ui {

// The state of one block of chips: the terms, which one is selected, which one is under the pointer, and
// which chips can be clicked. The view reads it and forwards the pointer and clicks to it.
class WrappingChipsModel : public QObject {
    Q_OBJECT
public:
    using Style = ChipStyle;

    explicit WrappingChipsModel(QObject* parent = nullptr);

    const QStringList& terms() const { return terms_; }
    const std::optional<QString>& selected() const { return selected_; }
    bool isFilled() const { return isFilled_; }
    Style style() const { return style_; }
    const std::optional<QString>& hovered() const { return hovered_; }

    void setTerms(const QStringList& terms);
    void setSelected(const std::optional<QString>& selected);
    void setFilled(bool filled);
    void setStyle(Style style);
    // Whether a term's chip can be clicked (asked only while onSelect is set); all can when unset.
    void setActionable(std::function<bool(const QString&)> isActionable);
    // Told the term under the pointer (or none) after every hover change of a clickable chip.
    void setOnHoverChange(std::function<void(const std::optional<QString>&)> onHoverChange);
    // Called when a clickable chip is clicked or activated through accessibility; none: no chip is clickable.
    void setOnSelect(std::function<void(const QString&)> onSelect);

    bool isSelected(const QString& term) const { return selected_ && *selected_ == term; }
    bool isHovered(const QString& term) const { return hovered_ && *hovered_ == term; }
    bool isClickable(const QString& term) const;
    ChipFace face(const QString& term) const;

    // The pointer entered (true) or left (false) the chip of `term`. A leave that arrives after another
    // chip took the hover leaves that chip hovered. Chips that cannot be clicked track no hover.
    void setHovering(const QString& term, bool inside);
    // A click on (or accessibility press of) the chip of `term`.
    void activate(const QString& term);

signals:
    void termsChanged();
    void selectedChanged();
    void hoveredChanged();
    // Style, fill or clickability changed: every chip redraws.
    void lookChanged();

private:
    QStringList terms_;
    std::optional<QString> selected_;
    bool isFilled_ = false;
    Style style_ = Style::word;
    std::function<bool(const QString&)> isActionable_;
    std::function<void(const std::optional<QString>&)> onHoverChange_;
    std::function<void(const QString&)> onSelect_;
    std::optional<QString> hovered_;
};

}  // namespace orvelle::ui
