/*
 * Lays key caps out in a horizontal row and can paint such a row into an image. MacKeycapRow
 * builds its children once, in the constructor. MacShortcutKeys works out the caps' looks first
 * and hands them to that base constructor, which is why looks() is static: the object does not
 * exist yet. inlineImageText() takes the same path with a temporary row.
 */
#include "input/shortcut/MacShortcutKeys.h"

#include "ui/Font.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace orvelle {

MacKeycapRow::MacKeycapRow(const std::vector<MacKeycapLook>& caps, qreal height, bool joined, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // Room for the caps' rings and shadows, which reach past their boxes.
    const int ring = int(MacKeycapLook::ringOutset);
    // At height 34 the shadow needs ceil(3.03) = 4 points below; the larger of that and the ring
    // is used.
    layout->setContentsMargins(ring, ring, ring, std::max(ring, int(std::ceil(0.08910914763281944 * height))));
    // The layout puts this between neighbours, so a joined row has it on both sides of "+". At
    // height 34: 10 joined, 8 otherwise.
    layout->setSpacing(int(std::lround(gap(height, joined))));
    for (std::size_t i = 0; i < caps.size(); ++i) {
        if (joined && i > 0) {
            auto* plus = new QLabel(QStringLiteral("+"));
            plus->setFont(Font::system(0.6 * height));
            QPalette pal = plus->palette();
            pal.setColor(QPalette::WindowText, plusColor);
            plus->setPalette(pal);
            layout->addWidget(plus, 0, Qt::AlignVCenter);
        }
        auto* cap = new MacKeycap(caps[i]);
        // A borrowed pointer: adding the cap to the layout makes this row its parent and owner.
        caps_.push_back(cap);
        layout->addWidget(cap, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
}

std::vector<MacKeycapLook> MacShortcutKeys::looks(MacDictationShortcut shortcut, qreal height, const MacShortcutKeySet& lit) {
    std::vector<MacKeycapLook> caps;
    for (MacShortcutKey k : MacDictationShortcuts::keys(shortcut)) caps.push_back(MacKeycapLook::of(k, lit.contains(k), height));
    return caps;
}

MacShortcutKeys::MacShortcutKeys(MacDictationShortcut shortcut, qreal height, MacShortcutKeySet lit, bool joined, QWidget* parent)
    : MacKeycapRow(looks(shortcut, height, lit), height, joined, parent) {
    setAccessibleName(MacDictationShortcuts::displayName(shortcut));
}

MacShortcutKeys::InlineText MacShortcutKeys::inlineImageText(MacDictationShortcut shortcut, qreal height) {
    InlineText out;
    // Filled before the drawing starts, so a return without a picture still carries the text.
    out.boldFallback = MacDictationShortcuts::spokenName(shortcut);
    out.baselineOffset = -0.3 * height;
    MacShortcutKeys keys(shortcut, height, {}, false);
    keys.setAttribute(Qt::WA_DontShowOnScreen);
    keys.adjustSize();
    const QSize size = keys.size() + QSize(0, 2);  // 2 points of room below
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the picture is drawn at twice the size.
    const qreal scale = screen ? screen->devicePixelRatio() : 2;
    if (size.isEmpty()) return out;
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before rendering, so the row paints in points: 60 by 30 points at scale 2 fill 120 by 60
    // pixels.
    image.setDevicePixelRatio(scale);
    // A new QImage has undefined pixels, and DrawChildren leaves the row's own background
    // unpainted.
    image.fill(Qt::transparent);
    keys.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!image.isNull()) out.image = image;
    return out;
}

}  // namespace orvelle
