/*
 * Lays out the common page of the setup steps: background, art, headline with optional subtitle, a
 * main button and an optional Back button. There is no Qt layout; place() sets each child's
 * geometry and runs again on a resize or a layout request. The text's position and opacity live in
 * placement_, which setRevealElapsed computes from a number of seconds and SetupPageText reads
 * when it paints. Pages with a text delay replay that reveal on each show, while the others stand
 * at its end from the start.
 */
#include "onboarding/SetupPage.h"

#include "ui/AccessibleOverlay.h"

#include "ui/Font.h"
#include "ui/SignInBackground.h"
#include "ui/Theme.h"
#include "ui/MotionSettings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace orvelle::onboarding {

namespace {


// The headline and subtitle, drawn at the page's current reveal.
class SetupPageText final : public QWidget {
public:
    // The text spans the full width and is raised above the art, so it has to let clicks through
    // to what lies under it. The page is kept by reference, which holds because the page is also
    // the parent.
    SetupPageText(const SetupPage& page, QWidget* parent) : QWidget(parent), page_(page) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Screen readers read the headline as the page's heading and the subtitle as its text.
    void updateAccessible() {
        using E = ui::AccessibleElement;
        // Measured with the same blocks, widths and gap as in paintEvent. A change to one has to
        // be made in the other, or screen readers will point beside the visible text.
        const CentredText title = SetupPage::titleBlock(page_.content().title);
        const QSizeF titleSize = title.sizeForWidth(width());
        std::vector<E> elements{E::heading(page_.content().title.text, QRectF(0, 0, width(), titleSize.height()))};
        if (const auto& subtitle = page_.content().subtitle) {
            const qreal w = SetupPageRules::subtitleWidth;
            const QSizeF size = SetupPage::subtitleBlock(*subtitle).sizeForWidth(w);
            elements.push_back(E::text(*subtitle, QRectF((width() - w) / 2, titleSize.height() + SetupPageRules::subtitleGap, w,
                                                         size.height())));
        }
        overlay_.set(std::move(elements));
    }
    qreal contentHeight() const {
        // Uses the page's fixed width and not this widget's own, because place() asks for the
        // height before it has given the widget its size.
        qreal h = SetupPage::titleBlock(page_.content().title).sizeForWidth(SetupPageRules::page.width()).height();
        if (page_.content().subtitle)
            h += SetupPageRules::subtitleGap +
                 SetupPage::subtitleBlock(*page_.content().subtitle).sizeForWidth(SetupPageRules::subtitleWidth).height();
        return h;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Opacity is read from the page on each paint, so a reveal step only has to request a
        // repaint.
        p.setOpacity(page_.textPlacement().opacity);
        const qreal width = this->width();
        const CentredText title = SetupPage::titleBlock(page_.content().title);
        const QSizeF titleSize = title.sizeForWidth(width);
        title.paint(p, QPointF(0, 0), width, ui::Theme::ink);
        if (page_.content().subtitle) {
            const CentredText sub = SetupPage::subtitleBlock(*page_.content().subtitle);
            const qreal w = SetupPageRules::subtitleWidth;
            sub.paint(p, QPointF((width - w) / 2, titleSize.height() + SetupPageRules::subtitleGap), w, ui::Theme::inkSlate);
        }
    }

    // The wrapped heights depend on the width, so the reading boxes are worked out again here.
    void resizeEvent(QResizeEvent*) override { updateAccessible(); }

private:
    const SetupPage& page_;
    ui::AccessibleOverlay overlay_{*this};
};

}  // namespace

SetupTitle SetupTitle::withBold(const QString& before, const QString& bold, const QString& after) {
    SetupTitle t(before + bold + after);
    QTextCharFormat f;
    // The size and letter spacing repeat those in titleBlock, so the bold part sits evenly in the
    // line. The spacing is set after the font because setFont would overwrite it.
    f.setFont(ui::Font::system(34, QFont::DemiBold));
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(-0.85);
    // The range counts UTF-16 units, as QString::size does: “Your words ” is 11 long and “stay
    // private.” 13, giving a start of 11 and a length of 13. An empty after changes nothing.
    t.formats.append({int(before.size()), int(bold.size()), f});
    return t;
}

SetupCTA::SetupCTA(const QString& title, std::function<void()> action, QWidget* parent)
    : ui::TextButton(Label{.text = title, .font = ui::Font::system(15), .color = Qt::white, .fill = Qt::black,
                          .plateRadius = 12, .sidePadding = 26, .height = 44},
                    ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, parent) {
    setAccessibleName(title);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // A page may leave the action empty, and calling an empty std::function would throw.
        if (action) action();
    });
}

SetupEyebrow::SetupEyebrow(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    // Reads the member, since the parameter has already been moved from.
    setAccessibleName(text_);
}

// Used for both measuring and painting, so the size hint always fits the widely spaced text.
QFont SetupEyebrow::font() {
    QFont f = ui::Font::system(11.5);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.61);
    return f;
}

QSize SetupEyebrow::sizeHint() const {
    const QFontMetricsF m(font());
    return QSize(qCeil(m.horizontalAdvance(text_)), qCeil(m.height()));
}

void SetupEyebrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(ui::Theme::inkTertiary);
    p.drawText(rect(), Qt::AlignCenter, text_);
}

// One source for the headline's font and line spacing, shared by measuring, painting and the
// accessible boxes.
CentredText SetupPage::titleBlock(const SetupTitle& title) {
    QFont f = ui::Font::system(34);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.85);
    return CentredText(title.text, f, 5.1, title.formats);
}

CentredText SetupPage::subtitleBlock(const QString& subtitle) {
    return CentredText(subtitle, ui::Font::system(16), 8.8);
}

SetupPage::SetupPage(Content content, QWidget* art, QWidget* parent)
    : QWidget(parent), content_(std::move(content)),
      background_(new ui::SignInBackground(0, ui::SignInBackground::Glow::resting, this)), art_(art),
      text_(new SetupPageText(*this, this)), cta_(new SetupCTA(content_.primary, content_.onPrimary, this)),
      reveal_(new QVariantAnimation(this)) {
    setFixedSize(SetupPageRules::page.toSize());
    // The page takes ownership of the art. Null is allowed, and place() then skips it.
    if (art_) art_->setParent(this);
    // The button exists only when there is something to call, which is why the click handler needs
    // no check of its own.
    if (content_.onBack) {
        back_ = new ui::TextButton(ui::TextButton::Label{.text = QStringLiteral("Back"), .font = ui::Font::system(14),
                                                       .color = ui::Theme::ink},
                                  ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)}, this);
        connect(back_, &QAbstractButton::clicked, this, [this] { content_.onBack(); });
    }
    connect(reveal_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setRevealElapsed(v.toDouble()); });
    // Without a delay, a huge elapsed time puts the text at the end of its reveal. This has to
    // come before place(), which reads placement_.
    setRevealElapsed(content_.textDelay ? 0 : 1e9);
    place();
}

void SetupPage::setRevealElapsed(double seconds) {
    placement_ = SetupPageRules::textPlacement(content_.titleTop, content_.textDelay, seconds,
                                                  ui::MotionSettings::reducesMotion(this));
    text_->move(0, qRound(placement_.top));
    // Asked for explicitly because the opacity can change while the rounded position stays the
    // same.
    text_->update();
}

void SetupPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!content_.textDelay) return;
    // Replayed each time the page comes on screen.
    reveal_->stop();
    // Resets the text before the first tick, so the finished state of the last visit does not
    // flash up.
    setRevealElapsed(0);
    const double end = *content_.textDelay + SetupPageRules::revealSeconds;
    reveal_->setStartValue(0.0);
    reveal_->setEndValue(end);
    // Values run from 0 to end seconds over end × 1000 ms with Qt's default linear easing, so each
    // value is simply the elapsed time. A delay of 1.0 therefore holds the first second before the
    // text's own reveal time begins.
    reveal_->setDuration(int(end * 1000));
    reveal_->start();
}

void SetupPage::hideEvent(QHideEvent* e) {
    // No ticks are spent on a hidden page; the next show starts again from zero.
    reveal_->stop();
    QWidget::hideEvent(e);
}

void SetupPage::resizeEvent(QResizeEvent*) { place(); }

bool SetupPage::event(QEvent* e) {
    // The art's size hint changed (the page has no layout of its own, so it is told this way).
    if (e->type() == QEvent::LayoutRequest) place();
    return QWidget::event(e);
}

// The order of the calls is also the stacking order: the background goes to the bottom, then art,
// text and buttons are raised in turn. The buttons come last so that wide art or text cannot cover
// them.
void SetupPage::place() {
    background_->setGeometry(rect());
    background_->lower();
    if (art_) {
        // Art of a fixed size keeps it; other art takes its size hint.
        const bool fixed = art_->minimumSize() == art_->maximumSize();
        // A fixed size shows as equal minimum and maximum, as with a band of 1000 × 166. An
        // invalid size hint falls back to the size the art already has.
        const QSize size = fixed ? art_->minimumSize() : art_->sizeHint().isValid() ? art_->sizeHint() : art_->size();
        art_->setGeometry(SetupPageRules::artRect(size, content_.artCentre).toRect());
        art_->raise();
    }
    const qreal h = static_cast<SetupPageText*>(text_)->contentHeight();
    // Takes the top from the current reveal, so a layout request during the animation does not
    // make the text jump. The extra 4 gives the last line some spare height.
    text_->setGeometry(0, qRound(placement_.top), width(), qCeil(h) + 4);
    text_->raise();
    const QRectF bar = SetupPageRules::bottomBar;
    const QSize ctaSize = cta_->sizeHint();
    // Right edge on the bar's right edge and centred on its height: a 44 high button starts 22
    // above the bar's middle.
    cta_->setGeometry(int(bar.right() - ctaSize.width()), qRound(bar.center().y() - ctaSize.height() / 2.0),
                      ctaSize.width(), ctaSize.height());
    cta_->raise();
    if (back_) {
        const QSize s = back_->sizeHint();
        // Shifted left by the same 6 that the button's style has as its left margin, so the word
        // and not its hover area lines up with the bar.
        back_->setGeometry(int(bar.left()) - 6, qRound(bar.center().y() - s.height() / 2.0), s.width(), s.height());
        back_->raise();
    }
}

// Left empty because the background child covers the whole page.
void SetupPage::paintEvent(QPaintEvent*) {}

}  // namespace orvelle::onboarding
