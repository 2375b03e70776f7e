/*
 * Shows a chip for each entry of the model's term list in a layout that wraps. The model is shared
 * by this widget and its chips: a change of terms runs rebuild(), which matches the present chips
 * to the new list, while a change of look only invalidates the layout.
 */
#include "ui/WrappingChips.h"

#include "ui/FlowLayout.h"
#include "ui/Chip.h"

namespace orvelle::ui {

WrappingChips::WrappingChips(QWidget* parent)
    : QWidget(parent), model_(new WrappingChipsModel(this)), flow_(new FlowLayout(spacing, this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(model_, &WrappingChipsModel::termsChanged, this, &WrappingChips::rebuild);
    connect(model_, &WrappingChipsModel::lookChanged, this, [this] { flow_->invalidate(); });
}

WrappingChips::WrappingChips(const QStringList& terms, const std::optional<QString>& selected, bool isFilled,
                                   Style style, std::function<bool(const QString&)> isActionable,
                                   std::function<void(const std::optional<QString>&)> onHoverChange,
                                   std::function<void(const QString&)> onSelect, QWidget* parent)
    : WrappingChips(parent) {
    model_->setStyle(style);
    model_->setFilled(isFilled);
    model_->setSelected(selected);
    model_->setActionable(std::move(isActionable));
    model_->setOnHoverChange(std::move(onHoverChange));
    model_->setOnSelect(std::move(onSelect));
    // The terms go in last, so that chips are made with the style, selection and callbacks already
    // in the model.
    model_->setTerms(terms);
}

Chip* WrappingChips::chip(const QString& term) const {
    for (int i = 0; i < flow_->count(); ++i)
        if (auto* c = qobject_cast<Chip*>(flow_->itemAt(i)->widget()); c && c->term() == term) return c;
    return nullptr;
}

void WrappingChips::rebuild() {
    // Keep the chips of terms that remain (their hover and animations go on), drop the others, and lay
    // them out again in the order of the terms.
    QList<Chip*> kept;
    // Taking index 0 until nothing is left empties the layout; deleting an item does not delete
    // its chip, which is still a child of this widget.
    while (QLayoutItem* item = flow_->takeAt(0)) {
        auto* c = qobject_cast<Chip*>(item->widget());
        delete item;
        if (!c) continue;
        if (model_->terms().contains(c->term()) && !kept.contains(c)) kept.append(c);
        else {
            c->hide();
            // Deletion waits for the event loop, so the chip is hidden first to leave the screen
            // at once.
            c->deleteLater();
        }
    }
    for (const QString& term : model_->terms()) {
        auto it = std::find_if(kept.begin(), kept.end(), [&](Chip* c) { return c->term() == term; });
        Chip* c = it != kept.end() ? *it : new Chip(model_, term, this);
        // A reused chip leaves the list, so each serves one entry. Going from A, B to B, C drops
        // A, reuses B and makes C; if B is then listed twice, the second B gets a new chip.
        if (it != kept.end()) kept.erase(it);
        flow_->addWidget(c);
        // A child created after its parent is on screen starts hidden.
        c->show();
    }
    for (Chip* c : kept) {  // a second chip for a term that now appears once
        c->hide();
        c->deleteLater();
    }
    updateGeometry();
}

}  // namespace orvelle::ui
