/*
 * Builds an onboarding page whose picture is painted entirely from the state of a
 * CorrectionsScript. The screen owns the script, starts it when shown and stops it when hidden;
 * the script's changed signal repaints the picture, which reads the stages and pill parts afresh
 * in each paint and keeps no animation state of its own. Text, buttons and callbacks are handed to
 * a SetupPage that fills the screen.
 */
#include "onboarding/VocabularyScreen.h"

#include "onboarding/SetupPage.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/MotionSettings.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orvelle::onboarding {

// The position in this list is the card number and matches the index into the script's stages, so
// the painting code needs three entries. The accessible name of the picture repeats these words
// and has to be changed with them.
const QList<VocabularyScreen::Pair> VocabularyScreen::pairs = {
    {QStringLiteral("Project Squirred"), QStringLiteral("Project Squirl")},
    {QStringLiteral("Theodric"), QStringLiteral("Teodric")},
    {QStringLiteral("Lunett"), QStringLiteral("Lunet")},
};

namespace {

using VocabularyStage = CorrectionsScript::Stage;
// Each mark is an 11 wide glyph set 1.5 into its 14 wide slot, which leaves 1.5 on the other side
// as well.
constexpr qreal markWidth = 14, markGap = 8;

// The three cards and the pill, drawn from the script's state.
class CorrectionsDemo final : public QWidget {
public:
    CorrectionsDemo(const CorrectionsScript& script, QWidget* parent) : QWidget(parent), script_(script) {
        setFixedSize(qCeil(534.121), qCeil(167.1));
        setAccessibleName(QStringLiteral("Corrections: Project Squirred becomes Project Squirl, Theodric becomes "
                                         "Teodric, Lunett becomes Lunet. Taken from Gmail and Google Calendar."));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& st = script_.stages();
        // Widths are worked out anew in each paint because a card grows with its stage. A hidden
        // card still gets the width of a heard one, so the second card does not jump aside when
        // the third appears.
        const qreal w1 = cardWidth(0, st[0]);
        const qreal w2 = cardWidth(1, st[1]), w3 = cardWidth(2, st[2]);
        const qreal pillH = 30;
        // Comes to 150, which in the 168 high widget puts the rows at 9, 67 and 129. The pill's
        // height is always counted, so the cards stay put when it appears.
        const qreal total = 38 + 20 + 38 + 20 + 4 + pillH;
        qreal y = (height() - total) / 2;
        drawCard(p, QRectF(width() / 2 - w1 / 2, y, w1, 38), 0, st[0]);
        y += 38 + 20;
        const qreal row = w2 + 20 + w3;
        drawCard(p, QRectF(width() / 2 - row / 2, y, w2, 38), 1, st[1]);
        drawCard(p, QRectF(width() / 2 - row / 2 + w2 + 20, y, w3, 38), 2, st[2]);
        y += 38 + 20 + 4;
        drawPill(p, y);
    }

private:
    static QFont heardFont() { return ui::Font::system(17); }
    static QFont meantFont() { return ui::Font::system(17, QFont::Medium); }

    // Has to add up the same steps that drawCard walks through. For a heard text of 100 and a
    // meant text of 90 the card is 136 wide, then 158 once struck, then 158 + 20 + 22 + 90 = 290
    // when corrected.
    qreal cardWidth(int i, VocabularyStage s) const {
        const auto& pair = VocabularyScreen::pairs[i];
        qreal w = 36 + QFontMetricsF(heardFont()).horizontalAdvance(pair.heard);
        if (s == VocabularyStage::struck || s == VocabularyStage::corrected) w += markWidth + markGap;
        if (s == VocabularyStage::corrected) w += 20 + markWidth + markGap + QFontMetricsF(meantFont()).horizontalAdvance(pair.meant);
        return w;
    }

    void drawCard(QPainter& p, const QRectF& r, int i, VocabularyStage s) const {
        if (s == VocabularyStage::hidden) return;
        const auto& pair = VocabularyScreen::pairs[i];
        ui::Drawing::drawShadow(p, r, 8, ui::Drawing::Shadow{ui::Theme::shadowChip, 10, {0, 3}});
        p.fillPath(ui::Drawing::continuousRect(r, 8), Qt::white);
        qreal x = r.left() + 18;
        const qreal cy = r.center().y();
        // Hidden has already returned, so this means struck or corrected: a struck card keeps its
        // cross and line after the correction appears.
        if (s != VocabularyStage::heard) {
            ui::Glyphs::paint(p, QStringLiteral("xmark"), QRectF(x + 1.5, cy - 5.5, 11, 11), ui::Theme::markWrong, QFont::Bold);
            x += markWidth + markGap;
        }
        const QFontMetricsF hm(heardFont());
        p.setFont(heardFont());
        p.setPen(ui::Theme::ink);
        p.drawText(QRectF(x, r.top(), hm.horizontalAdvance(pair.heard) + 1, r.height()), Qt::AlignVCenter, pair.heard);
        if (s != VocabularyStage::heard)
            p.fillPath(ui::Drawing::capsule(QRectF(x, cy - 0.7, hm.horizontalAdvance(pair.heard), 1.4)), ui::Theme::ink);
        x += hm.horizontalAdvance(pair.heard);
        if (s == VocabularyStage::corrected) {
            x += 20;
            ui::Glyphs::paint(p, QStringLiteral("checkmark"), QRectF(x + 1.5, cy - 5.5, 11, 11), ui::Theme::markRight, QFont::Bold);
            x += markWidth + markGap;
            p.setFont(meantFont());
            p.setPen(ui::Theme::ink);
            // Runs to the card's edge, so the text has the right padding of 18 to spare.
            p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter, pair.meant);
        }
    }

    // The parts build up: 1 is the text alone, 2 adds the mail mark, 3 adds the calendar mark, and
    // 0 draws nothing.
    void drawPill(QPainter& p, qreal top) const {
        const int parts = script_.pillParts();
        if (parts == 0) return;
        const QFont f = ui::Font::system(13, QFont::Medium);
        const qreal textW = QFontMetricsF(f).horizontalAdvance(QStringLiteral("Taken from"));
        // Each mark adds its gap of 8 and its width of 15. With a text width of 70 the pill is 98,
        // 121 and then 144 wide, and being centred it grows equally to both sides.
        const qreal w = 28 + textW + (parts >= 2 ? 23 : 0) + (parts >= 3 ? 23 : 0);
        const QRectF r(width() / 2 - w / 2, top, w, 30);
        ui::Drawing::drawShadow(p, r, 15, ui::Drawing::Shadow{ui::Theme::shadowPill, 6, {0, 2}});
        p.fillPath(ui::Drawing::capsule(r), Qt::white);
        p.setFont(f);
        p.setPen(ui::Theme::inkSlateMid);
        p.drawText(QRectF(r.left() + 14, r.top(), textW + 1, r.height()), Qt::AlignVCenter, QStringLiteral("Taken from"));
        qreal x = r.left() + 14 + textW + 8;
        // Our own small marks for the mail and calendar services.
        if (parts >= 2) {
            // The box is 11 high but starts 7.5 above the middle; the shift of 2 applied to the
            // outline and to the flap's points centres the envelope on the pill.
            const QRectF box(x, r.center().y() - 7.5, 15, 11);
            p.setPen(QPen(ui::Theme::markWrong, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.translated(0, 2), 2, 2);
            p.drawPolyline(QPolygonF{box.topLeft() + QPointF(0, 2), QPointF(box.center().x(), box.center().y() + 2),
                                     box.topRight() + QPointF(0, 2)});
            x += 23;
        }
        if (parts >= 3) {
            const QRectF box(x, r.center().y() - 7.5, 15, 15);
            // The painter still holds the pen of the envelope, which would outline the filled
            // square.
            p.setPen(Qt::NoPen);
            p.setBrush(ui::Theme::logoBlue);
            p.drawRoundedRect(box, 3, 3);
            p.setPen(Qt::white);
            p.setFont(ui::Font::system(8, QFont::Bold));
            p.drawText(box, Qt::AlignCenter, QStringLiteral("31"));
        }
    }

    // Borrowed from VocabularyScreen, which holds the script as a member.
    const CorrectionsScript& script_;
};

}  // namespace

VocabularyScreen::VocabularyScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                                         QWidget* parent)
    : QWidget(parent), script_(clock) {
    setFixedSize(1000, 660);
    auto* art = new QWidget;
    art->setFixedWidth(qCeil(544.842));
    auto* box = new QVBoxLayout(art);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(50);
    box->addWidget(new SetupEyebrow(QStringLiteral("CONNECTORS"), art), 0, Qt::AlignHCenter);
    auto* demo = new CorrectionsDemo(script_, art);
    box->addWidget(demo, 0, Qt::AlignHCenter);
    // Has to follow both addWidget calls, since the layout's size hint only covers what it already
    // holds.
    art->setFixedHeight(art->sizeHint().height());
    // update has several overloads, so the one without arguments is picked by name. With demo as
    // the receiver, Qt drops the connection when demo is destroyed.
    connect(&script_, &CorrectionsScript::changed, demo, qOverload<>(&QWidget::update));
    SetupTitle title(QStringLiteral("It learns your names and personalizes your tone."));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Start and length in the title string: 0 and 9 cover "It learns", 25 and 12 cover
    // "personalizes". They have to be counted again when the title changes.
    title.formats = {{0, 9, bold}, {25, 12, bold}};
    page_ = new SetupPage({.title = title,
                           .subtitle = QStringLiteral("Connect your tools so Orvelle gets it right from day one. It keeps "
                                                      "learning the more you use it too. It keeps your dictionary, not your "
                                                      "messages."),
                           .primary = QStringLiteral("Continue"),
                           .onPrimary = std::move(onNext),
                           .onBack = std::move(onBack),
                           .artCentre = {500, 220.5},
                           .textDelay = 1.0},
                          art, this);
    // The fixed size set above makes one call enough; no resize handling is needed.
    page_->setGeometry(rect());
}

void VocabularyScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and must not replay the script. With reduced motion the script goes straight to
    // its final state.
    if (!e->spontaneous()) script_.start(ui::MotionSettings::reducesMotion(this));
}

void VocabularyScreen::hideEvent(QHideEvent* e) {
    // Mirrors showEvent, so minimising the window leaves the script running.
    if (!e->spontaneous()) script_.stop();
    QWidget::hideEvent(e);
}

}  // namespace orvelle::onboarding
