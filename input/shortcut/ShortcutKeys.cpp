/*
 * Lays out key caps in a row and can turn a shortcut's row into a picture for running text. The
 * base row takes finished cap looks, and the shortcut row first derives them from the shortcut and
 * the set of lit keys. For a picture, a temporary row is built, sized and rendered off screen,
 * then destroyed on return.
 */
#include "input/shortcut/ShortcutKeys.h"

#include "ui/Font.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace orvelle::input {

KeycapRow::KeycapRow(const std::vector<KeycapLook>& caps, qreal height, bool joined, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // Room for the caps' rings and shadows, which reach past their boxes.
    const int ring = int(KeycapLook::ringOutset);
    layout->setContentsMargins(ring, ring, ring, std::max(ring, int(std::ceil(0.08910914763281944 * height))));
    // At height 34 a joined gap is 10.2, rounded to 10; each plus sign is a layout item of its
    // own, so the gap falls on both sides of it.
    layout->setSpacing(int(std::lround(gap(height, joined))));
    for (std::size_t i = 0; i < caps.size(); ++i) {
        if (joined && i > 0) {
            auto* plus = new QLabel(QStringLiteral("+"));
            plus->setFont(ui::Font::system(0.6 * height));
            QPalette pal = plus->palette();
            pal.setColor(QPalette::WindowText, plusColor);
            plus->setPalette(pal);
            layout->addWidget(plus, 0, Qt::AlignVCenter);
        }
        auto* cap = new Keycap(caps[i]);
        caps_.push_back(cap);
        layout->addWidget(cap, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
}

std::vector<KeycapLook> ShortcutKeys::looks(DictationShortcut shortcut, qreal height, const ShortcutKeySet& lit) {
    std::vector<KeycapLook> caps;
    for (ShortcutModifierKey k : DictationShortcuts::keys(shortcut)) caps.push_back(KeycapLook::of(k, lit.contains(k), height));
    return caps;
}

ShortcutKeys::ShortcutKeys(DictationShortcut shortcut, qreal height, ShortcutKeySet lit, bool joined, QWidget* parent)
    : KeycapRow(looks(shortcut, height, lit), height, joined, parent) {
    setAccessibleName(DictationShortcuts::displayName(shortcut));
}

ui::InlinePicture ShortcutKeys::inlineImageText(DictationShortcut shortcut, qreal height) {
    ui::InlinePicture out;
    // Set before anything can fail, so the early return and a null image still leave text to show.
    out.boldFallback = DictationShortcuts::spokenName(shortcut);
    out.baselineOffset = -0.3 * height;
    ShortcutKeys keys(shortcut, height, {}, false);
    keys.setAttribute(Qt::WA_DontShowOnScreen);
    // Its own size, not adjustSize's: that widens a window whose row can stretch to 200.
    keys.resize(keys.sizeHint());
    const QSize size = keys.size() + QSize(0, 2);  // 2 points of room below
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 2;
    if (size.isEmpty()) return out;
    // The image is sized in device pixels: 100 by 30 points at scale 2 needs 200 by 60. Setting
    // the ratio next lets the render work in points.
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialized memory, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the row's window background, which keeps the area around the
    // caps transparent.
    keys.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!image.isNull()) out.image = image;
    return out;
}

}  // namespace orvelle::input
