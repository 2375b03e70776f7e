#pragma once

#include "ui/InteractiveButton.h"
#include "ui/Theme.h"

#include <QColor>
#include <functional>

namespace orvelle::ui {

// The three-state tick box of clean-up mode (off, on, mixed), 18 × 18 with the box drawn at 16 × 16.
// It never changes its own state: the caller sets it again after the action.
class TickBox : public InteractiveButton {
    Q_OBJECT
public:
    TickBox(bool isOn, bool isMixed, std::function<void()> action, QWidget* parent = nullptr);
    void setState(bool isOn, bool isMixed);
    bool isOn() const { return on_; }
    bool isMixed() const { return mixed_; }

    static constexpr QColor tickFill = Theme::fillNearBlack;
    static constexpr QColor offBorder = Theme::lineStrong;
    // The box's look: its fill and border, and the glyph on it (empty: none).
    struct Face {
        QColor fill, border;
        QString glyph;
        bool operator==(const Face&) const = default;
    };
    static Face face(bool isOn, bool isMixed);
    // Draws the 16 × 16 box centred in `frame`.
    static void paintBox(QPainter& painter, const QRectF& frame, bool isOn, bool isMixed);

protected:
    QSize labelSizeHint() const override { return QSize(18, 18); }
    void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) override;

private:
    static InteractiveStyle styleFor(bool ticked);
    bool on_;
    bool mixed_;
};

}  // namespace orvelle::ui
