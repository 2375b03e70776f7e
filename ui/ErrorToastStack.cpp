/*
 * Shows a list of error toasts as a column of cards, each with a warning symbol, its texts and a
 * dismiss button. The list is read once, in the constructor, and a dismiss click only reports the
 * toast's id through the callback; no card removes itself. Cards paint their own ground, while the
 * stack paints their shadows, since a widget cannot paint outside its own rectangle.
 */
#include "ui/ErrorToastStack.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/SymbolButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::ui {

namespace {

// Used for both the card's ground and its shadow, which must have the same outline.
constexpr qreal cardRadius = 12;
const Drawing::Shadow toastCardShadow{Theme::shadowToastCard, 10, QPointF(0, 6)};

QColor translucentWhite(qreal opacity) { return Theme::withAlpha(Qt::white, qRound(opacity * 255)); }

// The warning symbol as a widget of its own: a box layout puts no spacing next to a spacer item, so a
// painted symbol over a spacer would touch the source text.
class WarningSymbol : public QWidget {
public:
    explicit WarningSymbol(QWidget* parent = nullptr) : QWidget(parent) {
        const int side = int(std::ceil(this->side()));
        // One pixel taller than the symbol, which is painted 1 down from the top to sit lower
        // beside the text.
        setFixedSize(side, side + 1);
        setObjectName(QStringLiteral("warningSymbol"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Glyphs::paint(p, QStringLiteral("exclamationmark.triangle.fill"), QRectF(0, 1, side(), side()), Theme::accent);
    }

private:
    static qreal side() { return Glyphs::symbolSide(12); }
};

class Card : public QWidget {
public:
    Card(const ErrorToasts::Toast& toast, std::function<void(QUuid)> onDismiss, QWidget* parent) : QWidget(parent), id_(toast.id) {
        setFixedWidth(360);
        setAccessibleName(toast.summary);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(new WarningSymbol(this), 0, Qt::AlignTop);

        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(new TextLabel(TextBlock(toast.source, Font::system(10, QFont::DemiBold)), Theme::accent));
        // A single occurrence shows no counter; a count of 3 shows "×3".
        if (toast.count >= 2)
            header->addWidget(new TextLabel(
                TextBlock(QStringLiteral("\u00D7%1").arg(toast.count), Font::system(10, QFont::DemiBold)), translucentWhite(0.6)));
        header->addStretch();
        column->addLayout(header);
        column->addWidget(new TextLabel(TextBlock(toast.summary, Font::system(12.5, QFont::Medium)), Qt::white));
        column->addWidget(new TextLabel(TextBlock(toast.detail, Font::system(11), 0, 4), translucentWhite(0.65)));
        // The row is installed on the card, so adding the column here also makes the card the
        // parent of the labels created above without one.
        row->addLayout(column, 1);

        auto* close = new SymbolButton({.name = QStringLiteral("xmark"),
                                           .size = 10,
                                           .weight = QFont::DemiBold,
                                           .color = translucentWhite(0.6),
                                           .frame = QSizeF(18, 18)},
                                          {InteractiveStyle::Hover::groundOnDark, 5, {}},
                                          QCoreApplication::translate("ErrorToastStack", "Dismiss"));
        close->setObjectName(QStringLiteral("dismiss"));
        row->addWidget(close, 0, Qt::AlignTop);
        // The callback is a by-value parameter, so moving it into the lambda leaves the caller's
        // copy intact. With the card as context, the connection ends when the card is destroyed.
        // An empty callback makes the click do nothing.
        connect(close, &QAbstractButton::clicked, this, [this, onDismiss = std::move(onDismiss)] {
            if (onDismiss) onDismiss(id_);
        });
    }

    QUuid id() const { return id_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Drawing::continuousRect(QRectF(rect()), cardRadius), Theme::fillDark);
    }

private:
    QUuid id_;
};

}  // namespace

ErrorToastStack::ErrorToastStack(QList<ErrorToasts::Toast> toasts, std::function<void(QUuid)> onDismiss,
                                       QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    // The first toast ends up on top, and each card gets its own copy of the callback.
    for (const auto& toast : toasts) stack->addWidget(new Card(toast, onDismiss, this), 0, Qt::AlignRight);
}

QWidget* ErrorToastStack::card(QUuid id) const {
    // Cards are made as direct children, so deeper widgets need no search. Card has no Q_OBJECT
    // macro, so dynamic_cast has to tell it from other children; an unknown id gives nullptr.
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* c = dynamic_cast<Card*>(child); c && c->id() == id) return c;
    return nullptr;
}

void ErrorToastStack::paintEvent(QPaintEvent*) {
    // The cards' shadows fall on the stack, behind the cards.
    QPainter p(this);
    // A direct child's geometry is in the stack's own coordinates, so it can be used for painting
    // as it is. Qt paints children after their parent, which keeps the shadows behind the cards,
    // and cards of equal size share one cached shadow image.
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (dynamic_cast<Card*>(child)) Drawing::drawShadow(p, QRectF(child->geometry()), cardRadius, toastCardShadow);
}

}  // namespace orvelle::ui
