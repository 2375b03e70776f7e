/*
 * Shows a list of terms as chips in a wrapping flow. The model holds the terms, selection, look
 * and callbacks, and its signals drive the widget: new terms rebuild the row of chips, while a
 * change of look only makes the layout measure again. The flow layout is also the sole record of
 * which chips exist, so chip() and rebuild() both read them from there.
 */
#include "ui/MacWrappingChips.h"

#include "ui/FlowLayout.h"
#include "ui/MacChip.h"

namespace orvelle {

MacWrappingChips::MacWrappingChips(QWidget* parent)
    : QWidget(parent), model_(new MacWrappingChipsModel(this)), flow_(new FlowLayout(spacing, this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(model_, &MacWrappingChipsModel::termsChanged, this, &MacWrappingChips::rebuild);
    // Invalidating drops the layout's cached sizes, as a new style may change how large the chips
    // are; the chips themselves stay.
    connect(model_, &MacWrappingChipsModel::lookChanged, this, [this] { flow_->invalidate(); });
}

MacWrappingChips::MacWrappingChips(const QStringList& terms, const std::optional<QString>& selected, bool isFilled,
                                   Style style, std::function<bool(const QString&)> isActionable,
                                   std::function<void(const std::optional<QString>&)> onHoverChange,
                                   std::function<void(const QString&)> onSelect, QWidget* parent)
    : MacWrappingChips(parent) {
    model_->setStyle(style);
    model_->setFilled(isFilled);
    model_->setSelected(selected);
    model_->setActionable(std::move(isActionable));
    model_->setOnHoverChange(std::move(onHoverChange));
    model_->setOnSelect(std::move(onSelect));
    // Terms come last because setting them emits termsChanged, which builds the chips at once; by
    // then the style, selection and callbacks are in place.
    model_->setTerms(terms);
}

MacChip* MacWrappingChips::chip(const QString& term) const {
    // With a term listed twice the first chip in layout order is returned, and nullptr when no
    // chip has the term.
    for (int i = 0; i < flow_->count(); ++i)
        if (auto* c = qobject_cast<MacChip*>(flow_->itemAt(i)->widget()); c && c->term() == term) return c;
    return nullptr;
}

void MacWrappingChips::rebuild() {
    // Keep the chips of terms that remain (their hover and animations go on), drop the others, and lay
    // them out again in the order of the terms.
    QList<MacChip*> kept;
    // takeAt() hands over the layout item, which must be deleted here; deleting it leaves the chip
    // widget alive.
    while (QLayoutItem* item = flow_->takeAt(0)) {
        auto* c = qobject_cast<MacChip*>(item->widget());
        delete item;
        if (!c) continue;
        if (model_->terms().contains(c->term()) && !kept.contains(c)) kept.append(c);
        else {
            c->hide();
            // Deletion waits for the event loop, so a chip whose own click led to this change can
            // finish handling it. Hiding it first removes it from view at once.
            c->deleteLater();
        }
    }
    for (const QString& term : model_->terms()) {
        auto it = std::find_if(kept.begin(), kept.end(), [&](MacChip* c) { return c->term() == term; });
        MacChip* c = it != kept.end() ? *it : new MacChip(model_, term, this);
        // Each kept chip is used once. For the terms a, b, a with one chip each for a and b, the
        // first a and b reuse theirs and the second a gets a new chip.
        if (it != kept.end()) kept.erase(it);
        flow_->addWidget(c);
        c->show();
    }
    for (MacChip* c : kept) {  // a second chip for a term that now appears once
        c->hide();
        c->deleteLater();
    }
    updateGeometry();
}

}  // namespace orvelle
