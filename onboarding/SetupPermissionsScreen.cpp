/*
 * Draws the permissions step and keeps it in line with SetupPermissionsModel. Showing the screen
 * starts the model's polling and hiding it stops it; a changed grant comes back as changed(), and
 * refresh() then pushes stages and texts into the cards, the illustration and Continue before
 * place() lays everything out again. Clicks on the cards' buttons go straight to the model, so the
 * screen holds no permission state of its own. The cards, art and headline are painted by hand,
 * with sizes computed from the same numbers that their painting uses.
 */
#include "onboarding/SetupPermissionsScreen.h"

#include "ui/AccessibleOverlay.h"

#include "onboarding/CentredText.h"
#include "onboarding/SetupPage.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/KeyboardPlace.h"
#include "ui/SignInBackground.h"
#include "ui/TextBlock.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvelle::onboarding {

namespace {

using Stage = SetupPermissionsModel::Stage;
constexpr qreal cardWidth = 318;

void paintBadge(QPainter& p, const QRectF& box, Stage stage) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 2 wide pen reaches 1 to either side of its path, so the inset keeps the ring inside the
    // box. The filled badge below has no pen and uses the whole box.
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    switch (stage) {
    case Stage::waiting:
        p.setPen(QPen(ui::Theme::lineSteel, 2));
        p.drawEllipse(inner);
        break;
    case Stage::asking:
        p.setPen(QPen(ui::Theme::ink, 2));
        p.drawEllipse(inner);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Theme::ink);
        p.drawEllipse(box.center(), 4, 4);
        break;
    case Stage::granted:
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Theme::accentBright);
        p.drawEllipse(box);
        // The 11 × 11 mark starts half its size, 5.5, up and left of the centre, which centres it
        // in the badge.
        ui::Glyphs::paint(p, QStringLiteral("checkmark"), QRectF(box.center() - QPointF(5.5, 5.5), QSizeF(11, 11)),
                      Qt::white, QFont::Bold);
        break;
    }
    p.restore();
}

// One permission card; its stage, texts and button come from the model at every refresh.
class PermissionCard final : public QWidget {
public:
    PermissionCard(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
        // Built without a label; set() has to run before the button and the card have a meaningful
        // size.
        button_ = new ui::TextButton({}, ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this);
        setAccessibleName(title_);
    }
    ui::TextButton* button() const { return button_; }

    // The order matters: the description and the button's label are stored first, because height()
    // and the button's position are measured from them.
    void set(Stage stage, const QString& description, const QString& buttonTitle) {
        stage_ = stage;
        description_ = description;
        ui::TextButton::Label l{.text = buttonTitle, .font = ui::Font::system(13, QFont::DemiBold), .color = Qt::white,
                               .fill = ui::Theme::ink, .plateRadius = 8, .sidePadding = 20, .height = 0};
        // The plate is the font's line height plus 8 above and 8 below, rounded up so that it
        // never cuts into the text.
        l.height = qCeil(QFontMetricsF(l.font).height() + 16);
        button_->setLabel(l);
        button_->setAccessibleName(buttonTitle);
        button_->setVisible(stage == Stage::asking);
        setFixedSize(qCeil(cardWidth), height(stage));
        const QSize b = button_->sizeHint();
        // The button stands under the description: 20 margin, 22 title row and 16 gap put the text
        // at 58, and another 16 follows its wrapped height. paintEvent() draws the description at
        // the same 58, so these numbers have to change together.
        button_->setGeometry(20, qRound(20 + 22 + 16 + descriptionBlock().sizeForWidth(cardWidth - 40).height() + 16),
                             b.width(), b.height());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const QPainterPath shape = ui::Drawing::continuousRect(r, 20);
        p.fillPath(shape, ui::Theme::accentTint);
        p.setPen(QPen(ui::Theme::lineCard, 1));
        p.setBrush(Qt::NoBrush);
        // The 1 wide outline is drawn inside the edge, and its radius shrinks by half the pen,
        // from 20 to 19.5, to stay parallel to the filled shape.
        p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), 19.5));
        paintBadge(p, QRectF(20, 20, 22, 22), stage_);
        p.setFont(ui::Font::system(15, stage_ == Stage::waiting ? QFont::Medium : QFont::Bold));
        p.setPen(stage_ == Stage::waiting ? ui::Theme::inkTertiary : ui::Theme::ink);
        // The title starts at 54, which is the badge's right edge (20 + 22) plus 12. Taking 74 off
        // the card's width leaves 20 free at the right.
        p.drawText(QRectF(54, 20, cardWidth - 74, 22), Qt::AlignVCenter | Qt::AlignLeft, title_);
        if (stage_ == Stage::asking)
            descriptionBlock().paint(p, QPointF(20, 58), cardWidth - 40, ui::Theme::inkGrey);
    }

private:
    ui::TextBlock descriptionBlock() const { return ui::TextBlock(description_, ui::Font::system(13), 7); }
    // Cards that are not asking fold to the title row, 20 + 22 + 20 = 62. An asking card adds the
    // wrapped description and the button; the model lets at most one card ask at a time, so the
    // column never holds two unfolded cards.
    int height(Stage stage) const {
        if (stage != Stage::asking) return 20 + 22 + 20;
        return qCeil(20 + 22 + 16 + descriptionBlock().sizeForWidth(cardWidth - 40).height() + 16 +
                     button_->sizeHint().height() + 20);
    }

    QString title_;
    QString description_;
    Stage stage_ = Stage::waiting;
    ui::TextButton* button_;
};

// Our own drawings for the two illustrations: a microphone on grey before the grant, a window with a
// text field filling itself after it.
class PermissionArt final : public QWidget {
public:
    explicit PermissionArt(QWidget* parent) : QWidget(parent) { setAccessibleName(QString()); }
    void setMicGranted(bool granted) {
        granted_ = granted;
        setFixedSize(320, qCeil(granted ? 272.686 : 288));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!granted_) {
            p.fillPath(ui::Drawing::continuousRect(rect(), 16), ui::Theme::fillSubtle);
            // Centres the picture on the 320 × 288 plate, which leaves 40.84 at the sides and
            // 57.324 above and below.
            const QRectF image(QPointF((320 - 238.32) / 2, (288 - 173.352) / 2), QSizeF(238.32, 173.352));
            framed(p, image, [&](const QRectF& r) {
                p.fillRect(r, Qt::white);
                const QPointF c = r.center();
                p.setBrush(ui::Theme::ink);
                p.setPen(Qt::NoPen);
                // A radius of 14 on a width of 28 rounds both ends into half circles, giving a
                // capsule.
                p.drawRoundedRect(QRectF(c.x() - 14, c.y() - 46, 28, 56), 14, 14);
                p.setPen(QPen(ui::Theme::ink, 4, Qt::SolidLine, Qt::RoundCap));
                p.setBrush(Qt::NoBrush);
                // QPainter counts arcs in sixteenths of a degree, counter-clockwise from three
                // o'clock. Starting at 180° and sweeping 180° draws the lower half, whose lowest
                // point is at c.y() - 24 + 52 = c.y() + 28, just where the stem begins.
                p.drawArc(QRectF(c.x() - 26, c.y() - 24, 52, 52), 180 * 16, 180 * 16);
                p.drawLine(QPointF(c.x(), c.y() + 28), QPointF(c.x(), c.y() + 42));
                p.drawLine(QPointF(c.x() - 14, c.y() + 42), QPointF(c.x() + 14, c.y() + 42));
            });
        } else {
            framed(p, QRectF(0, 0, 320, 272.686), [&](const QRectF& r) {
                p.fillRect(r, ui::Theme::fillCard);
                p.fillRect(QRectF(r.left(), r.top(), r.width(), 28), ui::Theme::fillSubtle);
                for (int i = 0; i < 3; ++i) {
                    p.setBrush(ui::Theme::lineSteel);
                    p.setPen(Qt::NoPen);
                    p.drawEllipse(QPointF(r.left() + 16 + i * 14, r.top() + 14), 4, 4);
                }
                // Inside the 320 × 272.686 window this leaves a field 264 wide and 92.686 high,
                // clear of the 28 high title bar.
                const QRectF field = r.adjusted(28, 60, -28, -120);
                p.setPen(QPen(ui::Theme::border, 1));
                p.setBrush(Qt::white);
                p.drawPath(ui::Drawing::continuousRect(field, 10));
                p.setFont(ui::Font::system(13));
                p.setPen(ui::Theme::ink);
                p.drawText(field.adjusted(12, 10, -12, -10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                           QStringLiteral("Let's meet at 3 tomorrow."));
                p.setPen(QPen(ui::Theme::accentBright, 2));
                // The caret stands at a fixed 190 from the field's left edge and is not measured
                // from the text, so a longer or shorter sentence needs a new offset.
                p.drawLine(QPointF(field.left() + 190, field.top() + 12), QPointF(field.left() + 190, field.top() + 28));
            });
        }
    }

private:
    // Draws a picture in a rounded frame. The shadow comes before the clip, which would cut it
    // off, and the outline after restore(), so the clip cannot shave its edge. `draw` runs between
    // save() and restore(), so whatever pen, brush or font it sets ends with it.
    template <typename Draw>
    void framed(QPainter& p, const QRectF& r, Draw draw) {
        ui::Drawing::drawShadow(p, r, 16, ui::Drawing::Shadow{ui::Theme::shadowSoft, 9.6, {0, 1.6}});
        p.save();
        p.setClipPath(ui::Drawing::continuousRect(r, 16));
        draw(r);
        p.restore();
        p.setPen(QPen(ui::Theme::lineWhisper, 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 0.8), 15.6));
    }
    bool granted_ = false;
};

// The headline and the line under it, painted in one widget and mirrored to screen readers through
// the overlay. Both texts wrap at the widget's width, so heights are worked out anew from width()
// wherever they are needed. Mouse events pass through to what lies beneath.
class Headline final : public QWidget {
public:
    explicit Headline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    static CentredText title() {
        QFont f = ui::Font::system(30);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.75);
        const QString lead = QStringLiteral("Enable the ");
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        // The bold run starts after the 11 characters of the lead and covers the 13 of \"Orvelle
        // setup\"; the length is written out, so it must follow any change of that text.
        return CentredText(lead + QStringLiteral("Orvelle setup"), f, 0, {{int(lead.size()), 13, bold}});
    }
    static CentredText subtitle() {
        return CentredText(
            QStringLiteral("Switch on both settings above. This screen updates on its own once you're done."),
            ui::Font::system(17));
    }
    int contentHeight() const {
        // The gap of 19 between the two texts appears again in resizeEvent() and paintEvent(); all
        // three must agree, or the accessible rectangles and the painted lines drift apart.
        return qCeil(title().sizeForWidth(width()).height() + 19 + subtitle().sizeForWidth(width()).height());
    }

protected:
    // Screen readers read the headline as the screen's heading and the line under it as its text.
    void resizeEvent(QResizeEvent*) override {
        using E = ui::AccessibleElement;
        const qreal h = title().sizeForWidth(width()).height();
        overlay_.set({E::heading(title().text(), QRectF(0, 0, width(), h)),
                      E::text(subtitle().text(), QRectF(0, h + 19, width(), subtitle().sizeForWidth(width()).height()))});
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal h = title().sizeForWidth(width()).height();
        title().paint(p, {0, 0}, width(), ui::Theme::ink);
        subtitle().paint(p, {0, h + 19}, width(), ui::Theme::inkSlate);
    }

private:
    ui::AccessibleOverlay overlay_{*this};
};

}  // namespace

// Builds the children, wires the buttons and ends with refresh(), which gives the cards, the art
// and Continue their first size and content. The casts here and below rely on these members being
// created as exactly these types.
SetupPermissionsScreen::SetupPermissionsScreen(SetupPermissionsModel& model, std::function<void()> onNext,
                                                     std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), model_(model), onNext_(std::move(onNext)), onBack_(std::move(onBack)),
      background_(new ui::SignInBackground(0, ui::SignInBackground::Glow::resting, this)),
      eyebrow_(new SetupEyebrow(QStringLiteral("PERMISSIONS"), this)),
      micCard_(new PermissionCard(QStringLiteral("Microphone"), this)),
      axCard_(new PermissionCard(QStringLiteral("Accessibility"), this)), art_(new PermissionArt(this)),
      headline_(new Headline(this)),
      continue_(new ui::TextButton({}, ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this)) {
    setFixedSize(1000, 660);
    setFocusPolicy(Qt::StrongFocus);
    connect(static_cast<PermissionCard*>(micCard_)->button(), &QAbstractButton::clicked, &model_,
            &SetupPermissionsModel::askMicrophone);
    connect(static_cast<PermissionCard*>(axCard_)->button(), &QAbstractButton::clicked, &model_,
            &SetupPermissionsModel::askAccessibility);
    connect(continue_, &QAbstractButton::clicked, this, [this] {
        // The grants are checked again at the click, and an empty onNext_ is simply ignored.
        if (model_.canContinue() && onNext_) onNext_();
    });
    connect(&model_, &SetupPermissionsModel::changed, this, &SetupPermissionsScreen::refresh);
    refresh();
}

void SetupPermissionsScreen::refresh() {
    // A card's button goes once its permission is granted: the keyboard moves on to the control that now
    // stands in its place (Continue, once both are on), not to the page itself.
    const ui::KeyboardPlace keyboard(this);
    // The keyboard's place is noted before this point because set() may hide the very button that
    // has the focus, and Qt then moves the focus elsewhere.
    static_cast<PermissionCard*>(micCard_)->set(model_.microphoneStage(), model_.microphoneDescription(),
                                                model_.microphoneButton());
    static_cast<PermissionCard*>(axCard_)->set(model_.accessibilityStage(), SetupPermissionsModel::accessibilityDescription,
                                               QStringLiteral("Allow"));
    static_cast<PermissionArt*>(art_)->setMicGranted(model_.micGranted());
    const bool on = model_.canContinue();
    continue_->setLabel({.text = QStringLiteral("Continue"), .font = ui::Font::system(15, QFont::DemiBold),
                         .color = on ? QColor(Qt::white) : ui::Theme::inkGrey,
                         .fill = on ? ui::Theme::fillDark : ui::Theme::fillSubtle, .plateRadius = 12, .sidePadding = 26,
                         .height = 44});
    continue_->setEnabled(on);
    // Layout comes after the cards and Continue have their new contents, since their sizes depend
    // on them. The focus is restored last, when the control that takes over is already visible,
    // enabled and in position.
    place();
    keyboard.restore(this);
}

void SetupPermissionsScreen::place() {
    background_->setGeometry(rect());
    const QSize e = eyebrow_->sizeHint();
    eyebrow_->setGeometry((width() - e.width()) / 2, qRound(51.81), e.width(), e.height());
    const int rowTop = qRound(51.81 + e.height() + 40);
    // Cards, a 24 gap and the 320 wide art are centred as one row: (1000 - 318 - 24 - 320) / 2 =
    // 169.
    const int left = (width() - qCeil(cardWidth) - 24 - 320) / 2;
    micCard_->move(left, rowTop);
    // The second card hangs from the first one's current height, so it moves up when the
    // microphone card folds.
    axCard_->move(left, rowTop + micCard_->height() + 16);
    art_->move(left + qCeil(cardWidth) + 24, rowTop);
    // The height of 10 is provisional: contentHeight() wraps the texts at width(), so the width
    // has to be set before the real height can be computed.
    headline_->setGeometry(40, qRound(444.3), width() - 80, 10);
    headline_->setFixedHeight(static_cast<Headline*>(headline_)->contentHeight() + 2);
    const QSize c = continue_->sizeHint();
    // The button ends 60 from the right edge, at 940. With a height of 44 its top is 660 - 33.5 -
    // 44 = 582.5, rounded to 583.
    continue_->setGeometry(width() - 60 - c.width(), qRound(height() - 33.5 - c.height()), c.width(), c.height());
}

void SetupPermissionsScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Reads the grants at once, so a change made while the screen was hidden appears as soon as it
    // returns.
    model_.shown();
}

void SetupPermissionsScreen::hideEvent(QHideEvent* e) {
    model_.hidden();
    QWidget::hideEvent(e);
}

void SetupPermissionsScreen::keyPressEvent(QKeyEvent* e) {
    // Escape goes back only when there is somewhere to go; otherwise it gets QWidget's default
    // handling like other keys.
    if (e->key() == Qt::Key_Escape && onBack_) return onBack_();
    QWidget::keyPressEvent(e);
}

void SetupPermissionsScreen::resizeEvent(QResizeEvent*) { place(); }

}  // namespace orvelle::onboarding
