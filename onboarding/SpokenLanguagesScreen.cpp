/*
 * Builds a fixed 1000 by 660 page from the inside out: the picker goes into a white card, and the
 * card into a page frame that fills the screen. The picker and the Continue handler share the
 * caller's languages model. The card asks its layout for a height, so it can follow the picker as
 * the chips wrap.
 */
#include "onboarding/SpokenLanguagesScreen.h"

#include "onboarding/SetupPage.h"
#include "settings/SpokenLanguagesPicker.h"
#include "settingsmodels/SpokenLanguages.h"
#include "ui/Drawing.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::onboarding {

namespace {

// The white card the picker sits on, as tall as the picker needs at its width (the chosen languages'
// chips wrap onto more rows).
class PickerCard final : public QWidget {
public:
    explicit PickerCard(QWidget* content) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(20, 20, 20, 20);
        box->addWidget(content);
        setFixedWidth(480);
    }
    // The layout takes the 20 margins off both sides, so the height is the one the picker needs at
    // 440, plus 40.
    QSize sizeHint() const override { return {480, layout()->heightForWidth(480)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        ui::Drawing::drawShadow(p, r, 20, ui::Drawing::Shadow{ui::Theme::shadow, 4, {0, 2}});
        p.fillPath(ui::Drawing::continuousRect(r, 20), Qt::white);
        p.setPen(QPen(ui::Theme::lineSoft, 1));
        // The pen is centred on its path, so the outline is inset and its radius is 20 - 0.5 =
        // 19.5, in line with the card's edge.
        p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), 19.5));
    }
};

}  // namespace

SpokenLanguagesScreen::SpokenLanguagesScreen(settingsmodels::SpokenLanguages& languages, std::function<void()> onNext,
                                                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(1000, 660);
    picker_ = new settings::SpokenLanguagesPicker(languages, &languages, SIGNAL(pickedChanged()), 176);
    auto* card = new PickerCard(picker_);
    // Turns null if the model is destroyed first; Continue then skips the record and still moves
    // on.
    QPointer<settingsmodels::SpokenLanguages> list(&languages);
    page_ = new SetupPage(
        {.title = SetupTitle::withBold(QStringLiteral("Which "), QStringLiteral("languages"), QStringLiteral(" do you speak?")),
         .subtitle = QStringLiteral("Pick up to 5, and mix them as you speak.\nOther languages still work. These come out "
                                    "best."),
         .primary = QStringLiteral("Continue"),
         .onPrimary =
             [list, onNext = std::move(onNext)] {
                 // Set before onNext runs, so the next step already finds the flag in place.
                 if (list) list->setHasAsked(true);
                 if (onNext) onNext();
             },
         .onBack = std::move(onBack),
         .artCentre = {500, 236}},
        card, this);
    page_->setGeometry(rect());
}

}  // namespace orvelle::onboarding
