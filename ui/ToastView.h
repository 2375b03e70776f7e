#pragma once

#include "ui/Theme.h"
#include "ui/ToastCenter.h"

#include <QWidget>

#include <functional>

namespace orvelle::ui {

class ToastActionButton;
class TextBlock;

// Sizes a toast's message: its natural width up to `limit` (and the offered width), then as tall as the
// text is at that width, so a short message keeps its width and a long one wraps.
struct ToastTextWidth {
    qreal limit = 300;
    qreal width(qreal idealWidth, std::optional<qreal> proposedWidth = std::nullopt) const;
};

// One toast card: the kind's icon on a coloured disc, the message (at most two lines) and, when the toast
// has an action, its button. The card is the widget's rectangle; its shadow is painted by the host.
class ToastView : public QWidget {
    Q_OBJECT
public:
    ToastView(ToastCenter::Toast toast, std::function<void()> onAction, QWidget* parent = nullptr);
    ~ToastView() override;

    const ToastCenter::Toast& toast() const { return toast_; }
    ToastActionButton* actionButton() const { return button_; }

    QSize sizeHint() const override;
    // The card's height when it is `width` wide: a narrower card wraps its message earlier.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr qreal cornerRadius = 12;
    static constexpr QColor fill = Theme::fillDark;

signals:
    void hoverChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    // Everything of the row but the message: paddings, icon, gaps and the button.
    qreal chromeWidth() const;
    // The message's width in a card `cardWidth` wide (none: as wide as the card wants).
    qreal textWidth(std::optional<qreal> cardWidth = std::nullopt) const;

    ToastCenter::Toast toast_;
    std::function<void()> onAction_;
    std::unique_ptr<TextBlock> text_;
    ToastActionButton* button_ = nullptr;
};

}  // namespace orvelle::ui
