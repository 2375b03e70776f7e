#pragma once

#include "input/shortcut/DictationShortcut.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvelle::ui { class Tween; }
namespace orvelle::screens {
}

namespace orvelle::screens {

// The push-to-talk shortcut as the sidebar shows it: its keys' names in key order ("Right Ctrl", "Alt").
struct DashShortcut {
    static DashShortcut of(input::DictationShortcut shortcut);
    QStringList keys = of(input::DictationShortcut::fn).keys;
    QString displayName() const { return keys.join(QStringLiteral(" and ")); }
    bool operator==(const DashShortcut&) const = default;
};

// The main window's left column: the brand, the four destinations and the hold-to-speak card. The column
// is painted as a whole; Tab reaches each row as a button (Space or Enter chooses it), which assistive
// technology reads as one, and the card as one element.
class DashSidebar : public QWidget {
    Q_OBJECT
public:
    enum class Destination { home, dictionary, history, you };
    static QList<Destination> allDestinations() {
        return {Destination::home, Destination::dictionary, Destination::history, Destination::you};
    }
    static QString title(Destination d);
    static std::optional<Destination> destinationFromString(const QString& raw);
    static QString iconName(Destination d);
    static QString cardAccessibility(const DashShortcut& shortcut) {
        return QStringLiteral("Hold ") + shortcut.displayName() + QStringLiteral(" to speak, in any app");
    }
    // The keycap height for a card `available` wide: the first of 20, 17 and 14 whose row fits, else 14.
    static qreal keycapHeight(qreal available, const std::function<qreal(qreal height)>& rowWidth);
    // A keycap row's width at a height.
    static qreal keycapRowWidth(const QStringList& keys, qreal height);

    // What the dashboard does with a pending screen link: the destination, and whether the connectors
    // sheet opens over it. Takes the pending screen; nothing when none waits.
    struct LinkRoute {
        Destination destination;
        bool showsConnectors = false;
        bool operator==(const LinkRoute&) const = default;
    };
    static std::optional<LinkRoute> takePendingScreen(class OpenLinks& links);

    static constexpr int width = 206;
    static constexpr QColor selectedInk = ui::Theme::inkStrong;
    static constexpr QColor ink = ui::Theme::inkSubdued;

    DashSidebar(Destination destination, DashShortcut shortcut, QWidget* parent = nullptr);
    Destination destination() const { return destination_; }
    void setDestination(Destination d);
    void setShortcut(const DashShortcut& shortcut);
    const std::optional<Destination>& hoveredRow() const { return hovered_; }
    // The rows' rectangles, in destination order.
    QRectF rowRect(int index) const;
    QRectF cardRect() const;
    // The tour anchor of the Profile row (in this widget).
    QRectF tourAnchor() const { return rowRect(3); }
    // The elements the keyboard and assistive technology reach: one button per row, in destination order,
    // and the card.
    QWidget* rowElement(int index) const { return rowElements_.value(index); }
    QWidget* cardElement() const { return cardElement_; }

    QSize sizeHint() const override { return QSize(width, 700); }

signals:
    void destinationChanged(Destination destination);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void setHovered(std::optional<Destination> row);
    void choose(Destination d);
    Destination destination_;
    DashShortcut shortcut_;
    std::optional<Destination> hovered_;
    QList<ui::Tween*> hoverFade_;  // per row: the half-white hover ground fades in and out
    QList<QAbstractButton*> rowElements_;
    QWidget* cardElement_;
};

}  // namespace orvelle::screens
