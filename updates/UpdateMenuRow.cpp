/*
 * Builds a fixed-height row from an optional notice, once, in the constructor; a changed notice
 * therefore needs a new widget. With a notice, a stretching button shows the words and runs one
 * callback, and a second button appears if the notice has an action. The row paints the rounded
 * ground itself and the buttons draw on top of it.
 */
#include "updates/UpdateMenuRow.h"

#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/InteractiveButton.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace orvelle::updates {
namespace {

// The row's main button: a dot, the words, and the rest of the row as its hit area.
class OpenButton final : public ui::InteractiveButton {
public:
    OpenButton(QString words, QWidget* parent)
        : ui::InteractiveButton(ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, parent),
          words_(std::move(words)) {
        setAccessibleName(words_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    QSize labelSizeHint() const override {
        // Dot 7, gap 8, text and 8 at the end; rounding up keeps a fractional width from being
        // cut, so 100.3 gives 7 + 8 + 101 + 8 = 124.
        const qreal text = QFontMetricsF(ui::Font::system(13, QFont::Medium)).horizontalAdvance(words_);
        return {7 + 8 + int(std::ceil(text)) + 8, 20};
    }
    void paintLabel(QPainter& p, const QRectF& rect, const LabelLook&) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(UpdateMenuRow::dot);
        p.drawEllipse(QRectF(rect.left(), rect.center().y() - 3.5, 7, 7));
        p.setFont(ui::Font::system(13, QFont::Medium));
        p.setPen(ui::Theme::inkStrong);
        // The 15 is the dot's width plus the gap, and must match labelSizeHint.
        p.drawText(rect.adjusted(15, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, words_);
    }

private:
    QString words_;
};

}  // namespace

UpdateMenuRow::UpdateMenuRow(std::optional<UpdateNotice> notice, std::function<void()> act,
                                   std::function<void()> open, QWidget* parent)
    : QWidget(parent), notice_(std::move(notice)) {
    // Returning here leaves both button pointers null, so callers of openButton() and
    // actionButton() must check them.
    if (!notice_) {
        setFixedHeight(0);
        hide();
        return;
    }
    setFixedHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    open_ = new OpenButton(notice_->words, this);
    // The callback is copied into the lambda because the parameter ends with the constructor;
    // calling an empty std::function would throw.
    connect(open_, &QAbstractButton::clicked, this, [open] {
        if (open) open();
    });
    row->addWidget(open_, 1, Qt::AlignVCenter);
    if (notice_->action) {
        ui::TextButton::Label label;
        label.text = *notice_->action;
        label.font = ui::Font::system(13, QFont::DemiBold);
        label.color = actionInk;
        action_ = new ui::TextButton(label, ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)}, this);
        connect(action_, &QAbstractButton::clicked, this, [act] {
            if (act) act();
        });
        row->addWidget(action_, 0, Qt::AlignVCenter);
    }
}

QSize UpdateMenuRow::sizeHint() const {
    if (!notice_) return {0, 0};
    // The width comes from the layout, while the height repeats the fixed 36.
    return {QWidget::sizeHint().width(), 36};
}

void UpdateMenuRow::paintEvent(QPaintEvent*) {
    if (!notice_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::continuousRect(rect(), 10), ground);
}

}  // namespace orvelle::updates
