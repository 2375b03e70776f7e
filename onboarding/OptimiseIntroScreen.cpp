/*
 * Puts the looping film under its eyebrow and hands both to a SetupPage, which adds the headline,
 * text and buttons. The film starts without a parent: makeFilmArt's layout gives it to the art
 * widget, and the page then adopts the art.
 */
#include "onboarding/OptimiseIntroScreen.h"

#include "onboarding/OptimiseDemo.h"
#include "onboarding/SetupPage.h"

#include <QVBoxLayout>

namespace orvelle::onboarding {

QWidget* makeFilmArt(const QString& eyebrow, QWidget* film) {
    auto* art = new QWidget;
    auto* column = new QVBoxLayout(art);
    // The film's shadow room lies outside the column's width.
    const QMarginsF room = DemoFilm::shadowRoom;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SetupEyebrow(eyebrow, art), 0, Qt::AlignHCenter);
    // The film widget begins with empty room for its shadow, so that room is taken off to leave a
    // visible gap of 50. A top room of 20 would add only 30.
    column->addSpacing(50 - int(room.top()));
    column->addWidget(film, 0, Qt::AlignHCenter);
    // The film must already have its final width here. A fixed size also makes SetupPage::place
    // keep the art exactly as built.
    art->setFixedSize(film->width(), art->sizeHint().height());
    return art;
}

OptimiseIntroScreen::OptimiseIntroScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                                               QWidget* parent)
    : QWidget(parent), film_(new OptimiseDemo(clock)) {
    setFixedSize(1000, 660);
    page_ = new SetupPage(
        {SetupTitle::withBold(QStringLiteral("Improve your messages. "), QStringLiteral("After Orvelle Types it."), {}),
         QStringLiteral("Select the message optimizer button and tell Orvelle how it can improve the message. \u201CMake it "
                        "more concise\u201D or \u201CMake it sound more from the heart\u201D"),
         QStringLiteral("Continue"), std::move(onNext), std::move(onBack), 440, {500, 246}, 1.0},
        makeFilmArt(QStringLiteral("OPTIMIZE"), film_), this);
    page_->setGeometry(rect());
}

}  // namespace orvelle::onboarding
