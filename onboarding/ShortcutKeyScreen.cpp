/*
 * Shows the shortcut step and lets the user try the keys. PushToTalk signals a change of held
 * keys, keysChanged() updates the pass state and refreshes the art, and the art reads the screen
 * and PushToTalk again to paint the caps, banner and hint. A changed shortcut goes through
 * rebuild() instead, which makes a new page. Once the keys have newly gone down together, the caps
 * stay lit and the banner stays positive. PushToTalk is suspended from show to hide, and the
 * destructor covers a screen destroyed while shown.
 */
#include "onboarding/ShortcutKeyScreen.h"

#include "input/shortcut/PushToTalk.h"
#include "onboarding/SetupPage.h"
#include "onboarding/ShortcutKeyRules.h"
#include "ui/AccessibleOverlay.h"
#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvelle::onboarding {

namespace {

constexpr QSizeF capSize{108.34, 112};
constexpr qreal capRadius = 20.391;
constexpr qreal legendInset = 18;

QFont legendFont() { return ui::Font::system(19); }

// A cap keeps its width unless the key's name needs more.
qreal capWidth(input::ShortcutModifierKey key) {
    // A legend 80 wide needs 80 + 36 = 116, more than 108.34, so the cap grows; one 60 wide needs
    // 96 and the cap stays at 108.34.
    const qreal text = QFontMetricsF(legendFont()).horizontalAdvance(input::ShortcutKeyInfo::name(key));
    return std::max(capSize.width(), text + 2 * legendInset);
}

void paintCap(QPainter& p, const QRectF& r, input::ShortcutModifierKey key, bool lit) {
    // Saved and restored so that the cap's pen, font and hints do not leak into what paintEvent
    // draws next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = ui::Drawing::continuousRect(r, capRadius);
    ui::Drawing::drawShadow(p, r, capRadius, ui::Drawing::Shadow{ui::Theme::shadowRaised, 3, {0, 2}});
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, ui::Theme::fillKeyTop);
    face.setColorAt(1, ui::Theme::fillKeyBottom);
    p.fillPath(shape, face);
    p.setPen(QPen(ui::Theme::whiteRimKey, 1));
    // A pen paints half its width on either side of the path, so the corner radius drops by that
    // half: 0.5 for this rim, 1.25 for the 2.5 ring below.
    p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 1), capRadius - 0.5));
    if (lit) {
        // Drawn after the rim so that the ring lies on top of it. This is the border the banner
        // tells the user to look for.
        p.setPen(QPen(ui::Theme::brand, 2.5));
        p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(r, 2.5), capRadius - 1.25));
    }
    p.setPen(ui::Theme::inkKeyLegend);
    p.setFont(legendFont());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, input::ShortcutKeyInfo::name(key));
    p.restore();
}

// The key test on a 1000 × 660 canvas: eyebrow, caps, banner and hint.
class ShortcutArt final : public QWidget {
public:
    // Both references must outlive the widget. It keeps no copy of the shortcut or the held keys
    // and reads them afresh whenever it paints. The eyebrow can be placed once because its text
    // does not depend on the shortcut.
    ShortcutArt(const ShortcutKeyScreen& screen, const input::PushToTalk& ptt, QWidget* parent)
        : QWidget(parent), screen_(screen), ptt_(ptt) {
        setFixedSize(1000, 660);
        auto* eyebrow = new SetupEyebrow(QStringLiteral("THE SHORTCUT"), this);
        const QSize e = eyebrow->sizeHint();
        eyebrow->setGeometry((1000 - e.width()) / 2, 106, e.width(), e.height());
    }
    QSize sizeHint() const override { return {1000, 660}; }
    // The banner and the hint are painted, so screen readers read them through stand-ins; called
    // whenever either may have changed.
    void refresh() {
        const Lines lines = this->lines();
        using E = ui::AccessibleElement;
        overlay_.set({E::text(lines.bannerText, lines.banner), E::text(lines.hintText, lines.hint)});
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const input::DictationShortcut shortcut = ptt_.shortcut();
        const auto keys = input::DictationShortcuts::keys(shortcut);
        const QFont plusFont = ui::Font::system(19);
        const qreal plusWidth = QFontMetricsF(plusFont).horizontalAdvance("+");
        // Each gap holds a plus with 14 on either side, and there is one gap fewer than keys. Two
        // caps of 108.34 and a plus 12 wide make 40 + 216.68 = 256.68, so the row starts at 500 -
        // 128.34 = 371.66. Any change to the gap must also be made in the loop below.
        qreal rowWidth = (keys.size() - 1) * (plusWidth + 28);
        for (input::ShortcutModifierKey k : keys) rowWidth += capWidth(k);
        qreal x = 500 - rowWidth / 2;
        const qreal top = capsTop;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0) {
                p.setFont(plusFont);
                p.setPen(ui::Theme::inkTertiary);
                // Here x is still the right edge of the previous cap; it moves to the left edge of
                // the next one only after the plus is drawn.
                p.drawText(QRectF(x + 14, top, plusWidth, capSize.height()), Qt::AlignCenter, "+");
                x += plusWidth + 28;
            }
            const QRectF cap(QPointF(x, top), QSizeF(capWidth(keys[i]), capSize.height()));
            paintCap(p, cap, keys[i], ShortcutKeyRules::isLit(keys[i], screen_.hasWorked(), ptt_.keysDown()));
            x += cap.width();
        }
        const Lines lines = this->lines();
        ui::Drawing::drawShadow(p, lines.banner, lines.banner.height() / 2,
                                ui::Drawing::Shadow{ui::Theme::shadowSoft, 1.5, {0, 1}});
        p.fillPath(ui::Drawing::capsule(lines.banner), Qt::white);
        p.setFont(bannerFont());
        p.setPen(ui::Theme::inkSlateMid);
        p.drawText(lines.banner, Qt::AlignCenter, lines.bannerText);
        p.setFont(hintFont());
        p.drawText(lines.hint, Qt::AlignHCenter | Qt::AlignTop, lines.hintText);
    }

private:
    static constexpr qreal capsTop = 188;
    static QFont bannerFont() { return ui::Font::system(13, QFont::Medium); }
    static QFont hintFont() { return ui::Font::system(13); }

    struct Lines {
        QString bannerText, hintText;
        QRectF banner, hint;
    };
    Lines lines() const {
        const QString bannerText = screen_.bannerText();
        const QFontMetricsF bm(bannerFont());
        // Measured from the current text, as the banner's wording changes once the keys work: 16
        // of space at each side, and 11 above and below.
        const qreal bannerWidth = bm.horizontalAdvance(bannerText) + 32;
        // The top is 188 + 112 + 16 = 316. The hint hangs from the banner's bottom, so a taller
        // font pushes it down instead of overlapping it.
        const QRectF banner(500 - bannerWidth / 2, capsTop + capSize.height() + 16, bannerWidth, bm.height() + 22);
        return {.bannerText = bannerText,
                .hintText = ShortcutKeyRules::hint(ptt_.shortcut()),
                .banner = banner,
                .hint = QRectF(0, banner.bottom() + 16, 1000, QFontMetricsF(hintFont()).height())};
    }

    const ShortcutKeyScreen& screen_;
    const input::PushToTalk& ptt_;
    ui::AccessibleOverlay overlay_{*this};
};

}  // namespace

ShortcutKeyScreen::ShortcutKeyScreen(input::PushToTalk& pushToTalk, std::function<void()> onNext,
                                           std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), pushToTalk_(pushToTalk), onNext_(std::move(onNext)), onBack_(std::move(onBack)) {
    setFixedSize(1000, 660);
    // Read before the signals are connected. If the keys are already held, allDown_ starts true,
    // and hasWorked_ has to wait until they are let go and pressed again.
    allDown_ = ShortcutKeyRules::allKeysDown(pushToTalk_.shortcut(), pushToTalk_.keysDown());
    connect(&pushToTalk_, &input::PushToTalk::keysDownChanged, this, &ShortcutKeyScreen::keysChanged);
    connect(&pushToTalk_, &input::PushToTalk::shortcutChanged, this, &ShortcutKeyScreen::rebuild);
    rebuild();
}

ShortcutKeyScreen::~ShortcutKeyScreen() {
    // By the time the base destructor runs, this class's hideEvent can no longer be called, so a
    // screen destroyed while visible has to lift the suspension here.
    if (pushToTalk_.isSuspended()) pushToTalk_.setSuspended(false);
}

bool ShortcutKeyScreen::isWorking() const {
    // The second half covers keys that were already held when the screen was made: the banner
    // confirms them while they are down, though hasWorked_ stays false and the banner goes back on
    // release.
    return hasWorked_ || ShortcutKeyRules::allKeysDown(pushToTalk_.shortcut(), pushToTalk_.keysDown());
}

QString ShortcutKeyScreen::bannerText() const {
    return ShortcutKeyRules::banner(pushToTalk_.shortcut(), isWorking());
}

void ShortcutKeyScreen::keysChanged() {
    // Only a change to "all down" counts, not the value seen when the step came on screen.
    const bool all = ShortcutKeyRules::allKeysDown(pushToTalk_.shortcut(), pushToTalk_.keysDown());
    // Nothing in this class sets it back to false, so letting go of the keys does not undo the
    // pass.
    if (all && !allDown_) hasWorked_ = true;
    allDown_ = all;
    // Refreshed after both flags are set, since the art reads the banner text from this screen.
    // The cast holds because rebuild() gives the page a ShortcutArt and nothing else.
    if (page_) static_cast<ShortcutArt*>(page_->art())->refresh();
}

void ShortcutKeyScreen::rebuild() {
    const auto t = ShortcutKeyRules::title(pushToTalk_.shortcut());
    SetupTitle title(t.text);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Marks only the spoken name as bold, using the start and length that came with the text.
    title.formats.append({t.boldStart, t.boldLength, bold});
    // Null on the first run, which delete accepts. Later the old page and its child widgets go at
    // once, so rebuild() must not run from inside one of their handlers.
    delete page_;
    auto* art = new ShortcutArt(*this, pushToTalk_, nullptr);
    page_ = new SetupPage({.title = title,
                           .primary = QStringLiteral("Continue"),
                           .onPrimary = [this] { if (onNext_) onNext_(); },
                           .onBack = [this] { if (onBack_) onBack_(); },
                           .artCentre = {500, 330}},
                          art, this);
    // The overlay has no elements until the first refresh, so without this a screen reader would
    // find neither banner nor hint before a key is pressed.
    art->refresh();
    page_->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown, which is
    // the case when the shortcut changes on screen.
    page_->show();
}

void ShortcutKeyScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Suspending stops dictation but not the key signals, which the test on this step depends on.
    if (!pushToTalk_.isSuspended()) pushToTalk_.setSuspended(true);
}

void ShortcutKeyScreen::hideEvent(QHideEvent* e) {
    if (pushToTalk_.isSuspended()) pushToTalk_.setSuspended(false);
    QWidget::hideEvent(e);
}

}  // namespace orvelle::onboarding
