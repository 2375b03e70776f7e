/*
 * Draws the product wordmark, its optional staging badge and the title block of sign-in screens.
 * Sizes derive from one nominal size passed through the signin rules, and the same helpers feed
 * both the size hints and the painting, so what is measured matches what is drawn. The badge is a
 * child widget that Wordmark places once, in its constructor, and that paints itself.
 */
#include "identity/Wordmark.h"

#include "core/Endpoints.h"
#include "identity/SignInArt.h"
#include "identity/SignInRules.h"
#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/TextBlock.h"
#include "ui/TextLabel.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::identity {

StagingTag::StagingTag(qreal size, QWidget* parent) : QWidget(parent), size_(size) {
    setAccessibleName(QStringLiteral("Staging build"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Hides QWidget::font(), so sizeHint() and paintEvent() both use this font whatever font is set on
// the widget. The 0.6 pixel spacing widens the measured text too.
QFont StagingTag::font() const {
    QFont f = ui::Font::system(signin::stagingTag(size_).fontSize, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

QSize StagingTag::sizeHint() const {
    const auto m = signin::stagingTag(size_);
    const QFontMetricsF metrics(font());
    return QSizeF(metrics.horizontalAdvance(QStringLiteral("STAGING")) + 2 * m.sidePadding,
                  metrics.height() + 2 * m.verticalPadding)
        .toSize();
}

void StagingTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ui::Drawing::capsule(rect()), fill);
    p.setFont(font());
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("STAGING"));
}

Wordmark::Wordmark(qreal size, QColor colour, QWidget* parent)
    : Wordmark(size, colour, AppEnvironment::current().isStaging(), parent) {}

Wordmark::Wordmark(qreal size, QColor colour, bool staging, QWidget* parent)
    : QWidget(parent), size_(size), colour_(colour) {
    // Screen readers get the name from here, since the letters are only painted artwork.
    setAccessibleName(QStringLiteral("Orvelle"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (staging) {
        // tag_ must be set before sizeHint() is called below, because the hint counts the badge
        // only once tag_ exists. With an image 20 high and a badge 26 high the hint is 26, so the
        // badge sits at y = 0.
        tag_ = new StagingTag(size, this);
        const QSize tag = tag_->sizeHint();
        const QSizeF image = imageSize();
        tag_->setGeometry(QRectF(image.width() + signin::wordmarkSpacing(size),
                                 (sizeHint().height() - tag.height()) / 2.0, tag.width(), tag.height())
                              .toAlignedRect());
    }
}

QSizeF Wordmark::imageSize() const {
    const QSizeF natural = SignInArt::naturalSize(QStringLiteral("OrvelleWordmark"));
    const qreal width = signin::wordmarkImageWidth(size_);
    // Keeps the artwork's proportions: natural size 200 by 50 at width 80 gives height 80 * 50 /
    // 200 = 20.
    return {width, width * natural.height() / natural.width()};
}

QSize Wordmark::sizeHint() const {
    QSizeF s = imageSize();
    if (tag_) {
        const QSize tag = tag_->sizeHint();
        s = QSizeF(s.width() + signin::wordmarkSpacing(size_) + tag.width(), std::max(s.height(), qreal(tag.height())));
    }
    // Rounds up so that a fractional image size is not cut off at the edge.
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

void Wordmark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF image = imageSize();
    SignInArt::paint(p, QStringLiteral("OrvelleWordmark"),
                     QRectF(QPointF(0, (height() - image.height()) / 2), image), colour_);
}

AuthHeading::AuthHeading(const QString& title, const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* titleLabel = new ui::TextLabel(ui::TextBlock(title, ui::Font::system(32)), titleColour);
    titleLabel->setAccessibleName(title);
    column->addWidget(titleLabel);
    // An absent detail adds no label and so no spacing; a present but empty string still adds one.
    if (detail) {
        auto* detailLabel = new ui::TextLabel(ui::TextBlock(*detail, ui::Font::system(12)), detailColour);
        detailLabel->setAccessibleName(*detail);
        column->addWidget(detailLabel);
    }
}

}  // namespace orvelle::identity
