/*
 * Paints the left column in one pass and answers the pointer itself, with invisible child buttons
 * laid over the rows for the keyboard and assistive technology. A pointer release and a button's
 * click both end in choose(), which updates the selection and then emits destinationChanged() if
 * the page is a new one. Rows, fades and buttons share one index, the position in
 * allDestinations(), so the three must stay in that order. Painting, hit tests and child geometry
 * take their rectangles from rowRect() and cardRect(), which keeps what is seen and what is
 * reached in the same place.
 */
#include "screens/DashSidebar.h"

#include "screens/OpenLinks.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/InteractiveStyle.h"
#include "ui/Theme.h"
#include "ui/Tween.h"
#include "ui/MotionSettings.h"
#include "ui/WholeButton.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace orvelle::screens {

namespace {
// Gives 37. With the 4-point gap in rowRect() the rows repeat every 41 points, and paintEvent()
// relies on the 10 above to place the icon.
constexpr qreal rowHeight = 17 + 20;  // the 17-pt icon frame with 10 above and below
// The brand mark's top margin and height, then 24 points of space, so the first row starts at
// 64.2.
constexpr qreal rowsTop = 20 + 20.2 + 12 + 12;
// Never under 11 pixels: the card's caps are small, and their names must stay readable.
QFont keyFont(qreal height) { return ui::Font::system(std::max<qreal>(11, height * 0.55), QFont::Medium); }

// A row as the keyboard and assistive technology find it: a button with the row's title and its press
// action, laid over the painted row. The sidebar draws the row and takes the pointer; this draws only the
// focus ring.
class RowElement final : public ui::WholeButton {
public:
    // The pointer passes through to the sidebar, so clicked() comes from the keyboard or assistive
    // technology and a mouse press is not handled twice.
    RowElement(const QString& title, QWidget* parent) : ui::WholeButton(parent) {
        setText(title);
        setAccessibleName(title);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Left empty on purpose: a button's usual drawing would cover the row painted beneath it.
    void paintEvent(QPaintEvent*) override {}
    // The radius of 8 matches the row ground in paintEvent(), so the ring follows its edge.
    QPainterPath outline(const QRectF& rect) const override { return ui::Drawing::continuousRect(rect, 8); }
};
}  // namespace

// These strings are the painted label, the accessible name and the key that
// destinationFromString() compares with, so a changed title also changes which strings are
// recognised.
QString DashSidebar::title(Destination d) {
    switch (d) {
    case Destination::home: return QStringLiteral("Home");
    case Destination::dictionary: return QStringLiteral("Your Dictionary");
    case Destination::history: return QStringLiteral("History");
    case Destination::you: return QStringLiteral("Profile");
    }
    return {};
}

// Matches the whole title, case included: "Your Dictionary" gives dictionary, while "dictionary"
// gives nothing.
std::optional<DashSidebar::Destination> DashSidebar::destinationFromString(const QString& raw) {
    for (auto d : allDestinations())
        if (title(d) == raw) return d;
    return std::nullopt;
}

QString DashSidebar::iconName(Destination d) {
    switch (d) {
    case Destination::home: return QStringLiteral("HomeNavHome");
    case Destination::dictionary: return QStringLiteral("DictionaryIcon");
    case Destination::history: return QStringLiteral("clock.arrow.circlepath");
    case Destination::you: return QStringLiteral("HomeNavYou");
    }
    return {};
}

// Two of the links have no row of their own: permissions leads to the Profile page, and connectors
// leads to Home with the sheet flag set.
std::optional<DashSidebar::LinkRoute> DashSidebar::takePendingScreen(OpenLinks& links) {
    const auto screen = links.take();
    if (!screen) return std::nullopt;
    switch (*screen) {
    case OpenLinks::Screen::home: return LinkRoute{Destination::home, false};
    case OpenLinks::Screen::permissions: return LinkRoute{Destination::you, false};
    case OpenLinks::Screen::connectors: return LinkRoute{Destination::home, true};
    }
    return std::nullopt;
}

DashShortcut DashShortcut::of(input::DictationShortcut shortcut) {
    // The empty list must be given here. The default value of `keys` calls of() itself, so a
    // default-constructed DashShortcut would recurse without end.
    DashShortcut out{QStringList{}};
    for (input::ShortcutModifierKey key : input::DictationShortcuts::keys(shortcut)) out.keys.append(input::ShortcutKeyInfo::name(key));
    return out;
}

qreal DashSidebar::keycapRowWidth(const QStringList& keys, qreal height) {
    qreal w = 0;
    const QFontMetricsF fm(keyFont(height));
    for (const QString& k : keys) w += std::max(height * 1.25, fm.horizontalAdvance(k) + height * 0.7);
    return w + std::max<qsizetype>(0, keys.size() - 1) * 0.23 * height;
}

// Names 70 and 60 wide need 162.6 at height 20 but 157.71 at 17, so a card with 158 to spare gets
// 17. The text stays at 11 pixels at these heights; the savings come from padding and gaps.
qreal DashSidebar::keycapHeight(qreal available, const std::function<qreal(qreal)>& rowWidth) {
    for (qreal h : {20.0, 17.0, 14.0})
        if (rowWidth(h) <= available) return h;
    return 14;
}

DashSidebar::DashSidebar(Destination destination, DashShortcut shortcut, QWidget* parent)
    : QWidget(parent), destination_(destination), shortcut_(std::move(shortcut)) {
    // The width is fixed, so the row rectangles depend on the index alone, while the card also
    // depends on the height.
    setFixedWidth(width);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // not show.
    setMouseTracking(true);
    for (const auto d : allDestinations()) {
        hoverFade_.append(new ui::Tween(this, ui::InteractiveMotion::hover()));
        auto* row = new RowElement(title(d), this);
        // Checked while its page is on screen, so a screen reader says which one that is.
        row->setCheckable(true);
        // Set before the signal is connected. setChecked() does not emit clicked() in any case, so
        // creating the rows announces no change.
        row->setChecked(d == destination_);
        connect(row, &QAbstractButton::clicked, this, [this, d] { choose(d); });
        rowElements_.append(row);
    }
    // One element whose parts are not read on their own: an empty label, named for the shortcut.
    auto* card = new QLabel(this);
    // A release over the card reaches the sidebar, where it matches no row.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setAccessibleName(cardAccessibility(shortcut_));
    cardElement_ = card;
}

// The invisible elements follow the painted rectangles. The card hangs from the bottom edge, so a
// change of height moves it.
void DashSidebar::resizeEvent(QResizeEvent*) {
    for (int i = 0; i < rowElements_.size(); ++i) rowElements_[i]->setGeometry(rowRect(i).toRect());
    cardElement_->setGeometry(cardRect().toRect());
}

void DashSidebar::choose(Destination d) {
    // Compared before setDestination() overwrites the old value; afterwards the two would be equal
    // and the signal would never be sent.
    const bool changed = destination_ != d;
    setDestination(d);
    if (changed) emit destinationChanged(d);
}

// Emits nothing, so the owner can call it to follow a page change without being told of it in
// return.
void DashSidebar::setDestination(Destination d) {
    // A press toggles its row: the rows are set again even when the page stays.
    for (int i = 0; i < rowElements_.size(); ++i) rowElements_[i]->setChecked(allDestinations()[i] == d);
    if (destination_ == d) return;
    destination_ = d;
    update();
}

void DashSidebar::setShortcut(const DashShortcut& shortcut) {
    shortcut_ = shortcut;
    cardElement_->setAccessibleName(cardAccessibility(shortcut_));
    update();
}

QRectF DashSidebar::rowRect(int index) const { return QRectF(12, rowsTop + index * (rowHeight + 4), width - 24, rowHeight); }

QRectF DashSidebar::cardRect() const {
    const qreal h = 12 + 20 + 6 + 15 + 2 + 15 + 12;
    return QRectF(12, height() - 16 - h, width - 24, h);
}

void DashSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    ui::Glyphs::paint(p, QStringLiteral("HomeBrandMark"), QRectF(18, 20, 26.5, 20.2), Qt::black);
    ui::Glyphs::paint(p, QStringLiteral("HomeWordmark"), QRectF(18 + 26.5 + 6, 20 + 1.6, 94, 17), Qt::black);

    const auto all = allDestinations();
    for (int i = 0; i < all.size(); ++i) {
        const auto d = all[i];
        const QRectF r = rowRect(i);
        const bool selected = d == destination_;
        const qreal hover = hoverFade_[i]->value();
        // The selected row is fully white whatever its hover value. Other rows reach half white at
        // a hover value of 1, so a half-finished fade gives an opacity of 0.25.
        if (selected) p.fillPath(ui::Drawing::continuousRect(r, 8), Qt::white);
        else if (hover > 0) p.fillPath(ui::Drawing::continuousRect(r, 8), QColor::fromRgbF(1, 1, 1, float(0.5 * hover)));
        const QColor c = selected ? selectedInk : ink;
        const QRectF icon(r.left() + 12, r.top() + 10, 17, 17);
        ui::Glyphs::paint(p, iconName(d), icon, c, selected ? QFont::DemiBold : QFont::Medium);
        p.setFont(ui::Font::system(13, selected ? QFont::DemiBold : QFont::Medium));
        p.setPen(c);
        // The 22 taken off is the 10-point gap after the icon and a 12-point margin at the right.
        p.drawText(QRectF(icon.right() + 10, r.top(), r.right() - icon.right() - 22, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title(d));
    }

    // The hold-to-speak card.
    const QRectF card = cardRect();
    p.fillPath(ui::Drawing::continuousRect(card, 7), Qt::white);
    const qreal inner = card.width() - 24;
    const qreal kh = keycapHeight(inner, [this](qreal h) { return keycapRowWidth(shortcut_.keys, h); });
    qreal x = card.left() + 12;
    // Smaller caps are centred in the 20-point band, so the lines below do not move: a height of
    // 14 starts 3 points lower.
    const qreal y = card.top() + 12 + (20 - kh) / 2;
    const QFontMetricsF fm(keyFont(kh));
    for (const QString& k : shortcut_.keys) {
        const qreal w = std::max(kh * 1.25, fm.horizontalAdvance(k) + kh * 0.7);
        const QRectF cap(x, y, w, kh);
        p.fillPath(ui::Drawing::continuousRect(cap, kh * 0.22), ui::Theme::lineKeycapEdge);
        // The face is inset by 0.6 on three sides and 1.6 at the bottom, which leaves a thicker
        // lower edge that looks like a key's depth.
        p.fillPath(ui::Drawing::continuousRect(cap.adjusted(0.6, 0.6, -0.6, -1.6), kh * 0.2), ui::Theme::fillCardCool);
        p.setFont(keyFont(kh));
        p.setPen(ui::Theme::inkLabel);
        p.drawText(cap.adjusted(0, 0, 0, -1), Qt::AlignCenter, k);
        x += w + 0.23 * kh;
    }
    QFont small = ui::Font::system(12);
    const QRectF line1(card.left() + 12, card.top() + 12 + 20 + 6, inner, 15);
    for (auto [rect, text] : {std::pair{line1, QStringLiteral("Hold to speak, in any app")},
                              std::pair{line1.translated(0, 17), QStringLiteral("Press twice for hands-free")}}) {
        // Shrinks to 90 % before it is cut.
        QFont f = small;
        const qreal natural = QFontMetricsF(f).horizontalAdvance(text);
        if (natural > inner) f.setPixelSize(std::max(1, qRound(12 * std::max(0.9, inner / natural))));
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(text, Qt::ElideRight, inner));
    }
}

void DashSidebar::setHovered(std::optional<Destination> row) {
    if (hovered_ == row) return;
    hovered_ = row;
    const bool animated = !ui::MotionSettings::reducesMotion(this);
    const auto all = allDestinations();
    // Each fade gets its target again, so the row left fades out while the new one fades in.
    for (int i = 0; i < all.size(); ++i) hoverFade_[i]->setTarget(hovered_ == all[i] ? 1 : 0, animated);
    update();
}

void DashSidebar::mouseMoveEvent(QMouseEvent* e) {
    std::optional<Destination> row;
    const auto all = allDestinations();
    // Rows do not overlap, so at most one matches. In the 4-point gaps none does, and the hover
    // and the hand cursor go away.
    for (int i = 0; i < all.size(); ++i)
        if (rowRect(i).contains(e->position())) row = all[i];
    // Leaving a row clears the hover before the next row's entry sets it.
    if (hovered_ && row != hovered_) setHovered(std::nullopt);
    setHovered(row);
    setCursor(row ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DashSidebar::leaveEvent(QEvent*) { setHovered(std::nullopt); }

// The row under the pointer at release counts, and a release in a gap or on the card chooses
// nothing.
void DashSidebar::mouseReleaseEvent(QMouseEvent* e) {
    const auto all = allDestinations();
    for (int i = 0; i < all.size(); ++i)
        if (rowRect(i).contains(e->position())) choose(all[i]);
}

}  // namespace orvelle::screens
