/*
 * Builds the first onboarding page at fixed coordinates: a rounded hero picture with the animated
 * sentence as its child, painted texts below, and a button that runs the caller's continue
 * callback. The headline and line are built afresh by static functions that painting, layout and
 * the accessibility overlay share, so what is drawn and what is announced come from the same text
 * and rectangles. Qt parents own the widgets, so the raw pointers kept here need no deletion.
 */
#include "onboarding/JustSayItScreen.h"

#include "onboarding/CentredText.h"
#include "onboarding/DictationCleanupText.h"
#include "onboarding/SetupPage.h"
#include "ui/AccessibleOverlay.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/SignInBackground.h"
#include "ui/Theme.h"

#include <QPainter>

namespace orvelle::onboarding {

namespace {

constexpr QRectF heroRect{74, 52, 852, 360};  // centred on the page, 52 from the top

class Hero final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The clip must be set before the picture is painted, or its corners would stay square.
        p.setClipPath(ui::Drawing::continuousRect(QRectF(rect()), 24));
        ui::Glyphs::paint(p, QStringLiteral("OnbJustSayItHero"), QRectF(rect()), Qt::white);
    }
};

class Texts final : public QWidget {
public:
    using QWidget::QWidget;
    static CentredText headline() {
        QFont f = ui::Font::system(34);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.85);
        const QString lead = QStringLiteral("Just say it. ");
        const QString bold = QStringLiteral("Orvelle types it.");
        QTextCharFormat semibold;
        QFont sf = ui::Font::system(34, QFont::DemiBold);
        sf.setLetterSpacing(QFont::AbsoluteSpacing, -0.85);
        semibold.setFont(sf);
        // The bold run is given as start and length in characters: the lead has 13, counting its
        // trailing space, so the run starts at 13 and covers 17.
        return CentredText(lead + bold, f, 0, {{int(lead.size()), int(bold.size()), semibold}});
    }
    static CentredText line() {
        return CentredText(QStringLiteral("Hold the key and talk. Clean, accurate text lands where you're writing."),
                           ui::Font::system(16), 8.8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        headline().paint(p, QPointF(0, 0), width(), ui::Theme::ink);
        line().paint(p, lineRect().topLeft(), lineWidth, ui::Theme::inkSlate);
    }

    // Screen readers read the painted headline as the step's heading and the line as its text.
    void resizeEvent(QResizeEvent*) override {
        using E = ui::AccessibleElement;
        // The rectangles depend on the width, so they are set again on every resize.
        overlay_.set({E::heading(headline().text(), QRectF(0, 0, width(), headline().sizeForWidth(width()).height())),
                      E::text(line().text(), lineRect())});
    }

private:
    static constexpr qreal lineWidth = 540;
    QRectF lineRect() const {
        const qreal y = headline().sizeForWidth(width()).height() + 14;
        // Centres the 540-wide column: at width 1000 it starts at x = 230, 14 below the headline's
        // measured height.
        return QRectF(QPointF((width() - lineWidth) / 2, y), line().sizeForWidth(lineWidth));
    }

    ui::AccessibleOverlay overlay_{*this};
};

}  // namespace

JustSayItScreen::JustSayItScreen(Clock& clock, std::function<void()> onNext, QWidget* parent) : QWidget(parent) {
    setFixedSize(1000, 660);
    auto* backdrop = new ui::SignInBackground(-50, ui::SignInBackground::Glow::resting, this);
    backdrop->setGeometry(rect());
    auto* hero = new Hero(this);
    hero->setGeometry(heroRect.toRect());
    hero->setAccessibleName({});
    sentence_ = new DictationCleanupText(
        {DictationCleanupText::Wrap::fixed, 16, 4, QFont::Normal, Qt::white, ui::Theme::whiteVeil62},
        clock, hero);
    // These are the hero's coordinates, not the page's: 34 from the top and 326 high, the box ends
    // at the hero's bottom edge.
    sentence_->setGeometry(148, 34, 300, hero->height() - 34);
    auto* texts = new Texts(this);
    texts->setGeometry(0, int(heroRect.bottom()) + 30, 1000, 160);
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    next_ = new SetupCTA(QStringLiteral("Next"), std::move(onNext), this);
    const QSize s = next_->sizeHint();
    // The right edge stays at 940 whatever the label's width, and the button is centred in a
    // 44-high band from 582: a height of 40 gives y = 584.
    next_->setGeometry(60 + 880 - s.width(), 582 + (44 - s.height()) / 2, s.width(), s.height());
}

}  // namespace orvelle::onboarding
