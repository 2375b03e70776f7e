#pragma once

#include "input/shortcut/ShortcutModifierKey.h"
#include "ui/Theme.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace orvelle::ui { class Tween; }
namespace orvelle::input {


// One key cap: the key's name on a white cap, as wide as the name needs, with an orange ring while the key
// is down.
struct KeycapLook {
    QString label;
    qreal height = 0;
    bool isLit = false;
    QString spokenName;

    static KeycapLook of(ShortcutModifierKey key, bool lit, qreal height);
    // A cap that is not one of the four keys (shift, a letter): never lit.
    static KeycapLook plain(const QString& label, qreal height);

    // Every length is proportional to the height.
    qreal cornerRadius() const { return 0.1782177259581445 * height; }
    qreal borderWidth() const { return 0.044554516885660284 * height; }
    qreal shadowDrop() const { return 0.08910914763281944 * height; }
    qreal fontSize() const { return 0.6 * height; }
    qreal horizontalPadding() const { return 0.32 * height; }
    qreal minimumWidth() const { return 1.3069307494363853 * height; }
    qreal ringRadius() const { return cornerRadius() + 2; }
    static constexpr qreal ringWidth = 2;
    static constexpr qreal ringOutset = 3;
    // The cap's width for a label of this measured width.
    qreal width(qreal labelWidth) const;

    static constexpr QColor labelColor = ui::Theme::fillDark;
    static constexpr QColor borderColor = ui::Theme::lineKeycap;
    static constexpr QColor ringColor = ui::Theme::brand;
    static constexpr qreal shadowOpacity = 0.35;
};

class Keycap : public QWidget {
    Q_OBJECT
public:
    explicit Keycap(KeycapLook look, QWidget* parent = nullptr);

    const KeycapLook& look() const { return look_; }
    // The ring fades in or out over 0.18 s.
    void setLit(bool lit);
    // The content's rectangle inside the widget (the ring and the shadow reach beyond it).
    QRectF capRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // What stands on the cap; by default the label.
    virtual void paintContent(QPainter& painter, const QRectF& cap);
    virtual qreal labelWidth() const;

private:

    KeycapLook look_;
    ui::Tween* ring_;
};

}  // namespace orvelle::input
