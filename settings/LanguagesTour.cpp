/*
 * Runs the card and the dimming for one tour step at a time and leaves moving between steps to the
 * owner: the buttons and Escape only call the two callbacks. setStep replaces the card and
 * setTargets replaces the known positions, in either order. Both feed hole(), which is worked out
 * afresh on each call and read by the mask, the painting and the Tab handling. A change to the
 * step or the positions must therefore be followed by updateMask() and update(), or clicks and
 * picture would keep the old hole.
 */
#include "settings/LanguagesTour.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/TabStops.h"
#include "ui/Font.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::settings {

namespace {

class TourCard final : public QWidget {
public:
    TourCard(const settingsmodels::LanguagesTourCardText& text, std::function<void()> primary, std::function<void()> secondary,
         QWidget* parent)
        : QWidget(parent) {
        setFixedWidth(320);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(18, 18, 18, 18);
        box->setSpacing(0);
        if (text.eyebrow == settingsmodels::LanguagesTourCardText::Eyebrow::stepLabel)
            box->addWidget(new ui::TextLabel(ui::TextBlock(text.stepLabel, ui::Font::system(11.5, QFont::Medium)),
                                            ui::Theme::inkTertiary, this));
        if (text.eyebrow == settingsmodels::LanguagesTourCardText::Eyebrow::check) {
            auto* check = new CheckMark(this);
            box->addWidget(check);
        }
        // The layout's own spacing is 0, so each gap is added by hand; without an eyebrow there is
        // no gap and the title starts right at the 18 px margin.
        if (text.eyebrow != settingsmodels::LanguagesTourCardText::Eyebrow::none) box->addSpacing(10);
        QFont titleFont = ui::Font::system(15, QFont::DemiBold);
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        box->addWidget(new ui::TextLabel(ui::TextBlock(text.title, titleFont), ui::Theme::ink, this));
        box->addSpacing(4);
        box->addWidget(new ui::TextLabel(ui::TextBlock(text.body, ui::Font::system(12.5), 3), ui::Theme::inkSubdued, this));
        box->addSpacing(14);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(14);
        if (text.primary) {
            auto* b = new ui::TextButton({.text = *text.primary, .font = ui::Font::system(13, QFont::DemiBold),
                                         .color = Qt::white, .fill = ui::Theme::fillDark, .plateRadius = 8,
                                         .sidePadding = 14, .height = 32},
                                        ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this);
            // The callback is copied into the connection, as the constructor's parameter is gone
            // by the time of a click.
            connect(b, &QAbstractButton::clicked, this, [primary] { primary(); });
            buttons->addWidget(b);
        }
        if (text.secondary) {
            auto* b = new ui::TextButton({.text = *text.secondary, .font = ui::Font::system(13), .color = ui::Theme::ink,
                                         .height = 32},
                                        ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)}, this);
            connect(b, &QAbstractButton::clicked, this, [secondary] { secondary(); });
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        box->addLayout(buttons);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The corners outside the rounded shape stay unpainted, so the overlay's dimming and
        // shadow show there.
        p.fillPath(ui::Drawing::continuousRect(rect(), 12), Qt::white);
    }

private:
    class CheckMark final : public QWidget {
    public:
        explicit CheckMark(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::Theme::successFill);
            p.drawEllipse(QRectF(1, 1, 18, 18));
            ui::Glyphs::paint(p, QStringLiteral("checkmark"), QRectF(5, 5, 10, 10), Qt::white, QFont::Bold);
        }
    };
};

}  // namespace

LanguagesTour::LanguagesTour(std::function<void()> onNext, std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent), onNext_(std::move(onNext)), onEnd_(std::move(onEnd)) {
    setAttribute(Qt::WA_TranslucentBackground);
    text_ = settingsmodels::LanguagesTourCardText::of(step_, false, {});
    rebuildCard();
}

void LanguagesTour::setStep(settingsmodels::LanguagesTourStep step, bool hasAsked, const QString& names) {
    step_ = step;
    // rebuildCard() reads both step_ and text_, so they are set before it.
    text_ = settingsmodels::LanguagesTourCardText::of(step, hasAsked, names);
    rebuildCard();
    updateMask();
    update();
}

void LanguagesTour::setTargets(QHash<settingsmodels::TourTarget, QRectF> targets) {
    targets_ = std::move(targets);
    updateMask();
    update();
}

std::optional<QRectF> LanguagesTour::hole() const {
    const auto target = settingsmodels::LanguagesTourRules::target(step_);
    // No hole when the step points at nothing, or when its control has no position in targets_.
    if (!target || !targets_.contains(*target)) return std::nullopt;
    return settingsmodels::LanguagesTourRules::hole(targets_.value(*target));
}

void LanguagesTour::rebuildCard() {
    if (card_) {
        card_->hide();
        // Deleted later, not at once: a click on this card's own button may have led here through
        // a callback, and that button is still in use until the click returns.
        card_->deleteLater();
    }
    // Only the intro's main button moves on; on every other step it ends the tour.
    auto primary = step_ == settingsmodels::LanguagesTourStep::intro ? onNext_ : onEnd_;
    card_ = new TourCard(text_, [primary] { if (primary) primary(); }, [this] { if (onEnd_) onEnd_(); }, this);
    // As tall as its wrapped texts at its fixed width (a size hint would count each text on one line).
    card_->resize(card_->width(), card_->heightForWidth(card_->width()));
    card_->show();
    // Calling the handler directly places the new card, whose height may differ from the last
    // one's; it never reads its event, so null will do.
    resizeEvent(nullptr);
}

void LanguagesTour::resizeEvent(QResizeEvent*) {
    // Keeps 28 px free on the right and below: in an overlay 900 wide, the 320 wide card starts at
    // x = 900 - 28 - 320 = 552.
    if (card_) card_->move(width() - 28 - card_->width(), height() - 28 - card_->height());
    updateMask();
}

void LanguagesTour::updateMask() {
    // Clicks inside the hole go through to the control underneath.
    QRegion region(rect());
    if (const auto h = hole()) region -= QRegion(h->toAlignedRect(), QRegion::Rectangle);
    setMask(region);
}

// Accepting the press ends it here; ignored, it would go on to the parent widget.
void LanguagesTour::mousePressEvent(QMouseEvent* e) { e->accept(); }

void LanguagesTour::keyPressEvent(QKeyEvent* e) {
    // Escape is the card's way out, as a sheet's cancel is.
    if (e->key() == Qt::Key_Escape && onEnd_) return onEnd_();
    QWidget::keyPressEvent(e);
}

bool LanguagesTour::focusNextPrevChild(bool next) {
    // Over the dimmed page with nothing to point at, the card keeps the keyboard, as a sheet does; while it
    // points at a control, Tab goes on to the page, where that control is.
    const QList<QWidget*> stops = card_ ? ui::tabStops(card_) : QList<QWidget*>();
    if (hole() || stops.isEmpty()) return QWidget::focusNextPrevChild(next);
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype n = stops.size();
    // Steps round the list: adding n - 1 instead of subtracting 1 keeps the index from going
    // negative. With 3 stops, back from 0 gives (0 + 2) % 3 = 2, the last one. When the focus is
    // on none of them, either direction starts at the first.
    QWidget* to = at < 0 ? stops.front() : stops[(at + (next ? 1 : n - 1)) % n];
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void LanguagesTour::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(settingsmodels::LanguagesTourRules::dim(rect(), hole()), ui::Theme::scrim);
    if (card_) {
        // The card can't paint outside its own rectangle, so its shadow is drawn here, underneath
        // it.
        ui::Drawing::drawShadow(p, card_->geometry(), 12, ui::Drawing::Shadow{ui::Theme::shadowTour, 12, {0, 4}});
    }
}

}  // namespace orvelle::settings
