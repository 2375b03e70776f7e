/*
 * Builds the privacy step from two moving rows of words with a painted mark between them: readable
 * messages on the left, runs of one repeated symbol on the right. The constructor lays these out
 * in a band of fixed size and gives it to a SetupPage as its art, together with the texts and
 * callbacks. Each row paints and moves itself; setElapsed puts both at the same moment.
 */
#include "onboarding/PrivacySecureScreen.h"

#include "onboarding/Marquee.h"
#include "onboarding/SetupPage.h"
#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace orvelle::onboarding {

const QStringList PrivacySecureScreen::messages = {
    QStringLiteral("Hey, can you confirm our revenue for this month is $145,000?"),
    QStringLiteral("Did you book the doctor\u2019s appointment for your rash?"),
    QStringLiteral("Let\u2019s push standup to nine thirty so Ilvy can join."),
    QStringLiteral("Thanks for turning that around so fast, it really helped."),
    QStringLiteral("Reminder to book the flights for the offsite next week."),
};

const QStringList PrivacySecureScreen::hiddenWords = [] {
    QStringList words;
    // Each number is a word's length, so 4 gives the symbol four times. The lengths vary from 3 to
    // 9 so that the row has the rhythm of real words.
    for (int n : {4, 7, 3, 5, 4, 6, 8, 3, 5, 7, 4, 3, 6, 5, 9}) words << QString(n, QChar(0x2731));
    return words;
}();

namespace {

constexpr qreal markSize = 150;

// Our own mark: a glassy rounded square with the product's initial.
class GlassMark final : public QWidget {
public:
    // 16 taller than the square, which is drawn 8 down and so stays centred in the height.
    explicit GlassMark(QWidget* parent) : QWidget(parent) { setFixedSize(int(markSize), int(markSize + 16)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 8, markSize, markSize);
        // The square is inset by 12 on each side, leaving it 126 wide. The margin gives the shadow
        // some room, as a widget cannot paint outside its own bounds. The fill below must use the
        // same inset and radius to cover the shadow's shape.
        ui::Drawing::drawShadow(p, r.adjusted(12, 12, -12, -12), 34, ui::Drawing::Shadow{ui::Theme::shadowShield, 20, {0, 20}});
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, ui::Theme::fillShieldTop);
        g.setColorAt(1, ui::Theme::fillShieldBottom);
        p.fillPath(ui::Drawing::continuousRect(r.adjusted(12, 12, -12, -12), 34), g);
        p.setPen(QPen(ui::Theme::whiteRimShield, 1.5));
        // Inset by 1 more than the fill, with a radius 1 smaller, so the corners stay parallel.
        // Half of the 1.5 pen is 0.75, which keeps the rim inside the fill.
        p.drawPath(ui::Drawing::continuousRect(r.adjusted(13, 13, -13, -13), 33));
        p.setPen(ui::Theme::ink);
        p.setFont(ui::Font::system(56, QFont::DemiBold));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("O"));
    }
};

}  // namespace

PrivacySecureScreen::PrivacySecureScreen(std::function<void()> onNext, std::function<void()> onBack,
                                               QWidget* parent)
    : QWidget(parent) {
    setFixedSize(1000, 660);
    // Has no parent yet; SetupPage adopts it below. Its fixed size makes the page keep these
    // measures when it places the art.
    auto* band = new QWidget;
    band->setFixedSize(1000, int(markSize + 16));
    band->setAccessibleName(QStringLiteral("Messages flowing into Orvelle and leaving as hidden characters"));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QFont messageFont = ui::Font::system(28);
    messageFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.28);
    QFont hiddenFont = ui::Font::system(28);
    hiddenFont.setLetterSpacing(QFont::AbsoluteSpacing, 3.4);
    messages_ = new Marquee(messages, 26, 45, messageFont, ui::Theme::inkMarquee, Marquee::Fade::in, band);
    hidden_ = new Marquee(hiddenWords, 26, 45, hiddenFont, ui::Theme::inkMarqueeHidden,
                             Marquee::Fade::out, band);
    // Equal stretch on both rows keeps the mark in the middle: 1000 - 150 - 2 × 30 leaves 790, so
    // 395 for each row.
    row->addWidget(messages_, 1);
    row->addSpacing(30);
    row->addWidget(new GlassMark(band));
    row->addSpacing(30);
    row->addWidget(hidden_, 1);
    page_ = new SetupPage({.title = SetupTitle::withBold(QStringLiteral("Your words "), QStringLiteral("stay private."), {}),
                           .subtitle = QStringLiteral("Your history stays on your devices and your own sync folder, not our "
                                                      "servers. We never store your voice or train on your words."),
                           .primary = QStringLiteral("Continue"),
                           .onPrimary = std::move(onNext),
                           .onBack = std::move(onBack),
                           .artCentre = {500, 232}},
                          band, this);
    page_->setGeometry(rect());
}

void PrivacySecureScreen::setElapsed(double seconds) {
    // Both rows get the same time, so a picture taken at a chosen moment shows them as they would
    // appear together.
    messages_->setElapsed(seconds);
    hidden_->setElapsed(seconds);
}

}  // namespace orvelle::onboarding
