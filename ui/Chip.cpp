/*
 * Shows one term of a shared model and sends what the pointer does back to it. Crossing the chip's
 * shape calls setHovering() and a click calls activate(); the model's signals lead to refresh(),
 * which sets the targets of two tweens, and painting mixes the faces by their values. The model is
 * held weakly: once it is gone, the chip paints nothing, takes no hits and reports itself as
 * neither clickable nor selected.
 */
#include "ui/Chip.h"

#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/CursorStack.h"
#include "ui/EnterKey.h"
#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"
#include "ui/Font.h"
#include "ui/PointingHand.h"
#include "ui/Tween.h"
#include "ui/WrappingChipsModel.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <mutex>

namespace orvelle::ui {

namespace {

QFont chipFont() { return Font::system(14); }

// Chips read as buttons only while they can be clicked, and tell whether they are selected.
class ChipAccessible : public QAccessibleWidget {
public:
    explicit ChipAccessible(Chip* chip) : QAccessibleWidget(chip, QAccessible::Button) {}
    Chip* chip() const { return static_cast<Chip*>(widget()); }

    QAccessible::Role role() const override { return chip()->isClickable() ? QAccessible::Button : QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selected = chip()->isSelected();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? chip()->term() : QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return chip()->isClickable() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && chip()->isClickable()) chip()->click();
    }
};

// Qt offers this factory other objects too; returning null lets it try the next factory.
QAccessibleInterface* chipAccessible(const QString&, QObject* object) {
    if (auto* chip = qobject_cast<Chip*>(object)) return new ChipAccessible(chip);
    return nullptr;
}

}  // namespace

// The model must not be null here, since the initialisers use it directly. The selection tween
// starts at its end value, so a chip that is selected from the start shows its checkmark without
// sliding it in.
Chip::Chip(WrappingChipsModel* model, QString term, QWidget* parent)
    : QAbstractButton(parent),
      model_(model),
      term_(std::move(term)),
      // Hover feedback always animates, whatever the reduce-motion setting.
      hover_(new Tween(this, InteractiveMotion::hover())),
      select_(new Tween(this, Animation::easeInOut(std::chrono::milliseconds(280)), model->isSelected(term_) ? 1 : 0)),
      hand_(std::make_unique<PointingHand>(this, nullptr, false)) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(chipAccessible); });
    setText(term_);
    setAttribute(Qt::WA_Hover);
    // Without tracking, moves arrive only while a button is held, and crossing the rounded edge
    // inside the rectangle would go unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The width depends on this tween and the size policy is fixed, so the layout has to ask for
    // the size again at each step.
    connect(select_, &Tween::valueChanged, this, [this] { updateGeometry(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->activate(term_);
    });
    connect(model_, &WrappingChipsModel::hoveredChanged, this, [this] { refresh(true); });
    connect(model_, &WrappingChipsModel::selectedChanged, this, [this] { refresh(true); });
    connect(model_, &WrappingChipsModel::lookChanged, this, [this] { refresh(false); });
    refresh(false);
}

Chip::~Chip() = default;

bool Chip::isClickable() const { return model_ && model_->isClickable(term_); }
bool Chip::isSelected() const { return model_ && model_->isSelected(term_); }
qreal Chip::checkmarkProgress() const { return select_->value(); }

void Chip::refresh(bool animated) {
    if (!model_) return;
    const bool clickable = isClickable();
    // A chip that cannot be clicked takes no pointer: no hover look, no click, no pointing hand.
    setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    hand_->setEnabled(clickable);
    hover_->setTarget(model_->isHovered(term_) && clickable ? 1 : 0, animated);
    select_->setTarget(isSelected() ? 1 : 0, animated);
    update();
}

// The added numbers are the paddings from ChipFace::of(), 10 + 10 and 8 + 8 for words, 20 + 20 and
// 12 + 12 for tones, so change both together. A tone term 50 wide and 17 high gives 90 x 41
// unselected, 102 x 41 halfway and 114 x 41 selected.
QSize Chip::sizeHint() const {
    const QFontMetricsF metrics(chipFont());
    const qreal textWidth = std::ceil(metrics.horizontalAdvance(term_));
    const qreal textHeight = std::ceil(metrics.height());
    if (!model_ || model_->style() == ChipStyle::word) return QSize(int(textWidth) + 20, int(textHeight) + 16);
    const qreal mark = (checkmarkSide + checkmarkGap) * select_->value();
    return QSize(int(std::round(textWidth + mark)) + 40, int(std::max(checkmarkSide, textHeight)) + 24);
}

void Chip::paintEvent(QPaintEvent*) {
    if (!model_) return;
    const ChipStyle style = model_->style();
    const bool filled = model_->isFilled();
    // The face blends between its four states as the hover and selection animations run.
    auto faceAt = [&](bool selected) {
        return ChipFace::blend(ChipFace::of(style, selected, false, filled), ChipFace::of(style, selected, true, filled),
                                  hover_->value());
    };
    // Both tweens may be under way at once, so hover is mixed first within each selection state
    // and the two results are then mixed by selection.
    const ChipFace face = ChipFace::blend(faceAt(false), faceAt(true), select_->value());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.fillPath(shape(face, box), face.fill);
    if (face.border) {
        p.setPen(QPen(*face.border, 1));
        p.setBrush(Qt::NoBrush);
        const QRectF inner = Drawing::strokeInset(box, 1);
        p.drawPath(face.capsule ? Drawing::capsule(inner) : Drawing::continuousRect(inner, face.radius - 0.5));
    }

    QRectF content = box.marginsRemoved(face.padding);
    if (style == ChipStyle::tone) {
        const qreal t = select_->value();
        // The frame opens from the left as t grows and the text moves with it: at t = 0.5 it is 8
        // wide with a gap of 4, so the text starts 12 further right, the same 12 that sizeHint()
        // adds.
        const QRectF frame(content.left(), content.center().y() - checkmarkSide / 2, checkmarkSide * t, checkmarkSide);
        if (t > 0) {
            p.save();
            // The glyph keeps its full size while the frame is still narrow, so the clip stops it
            // from running under the text.
            p.setClipRect(frame.adjusted(0, 0, checkmarkGap * t, 0));
            p.setOpacity(t);
            const qreal side = Glyphs::symbolSide(14);
            Glyphs::paint(p, QStringLiteral("checkmark.circle"),
                          QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), face.content);
            p.restore();
        }
        content.setLeft(frame.right() + checkmarkGap * t);
    }
    p.setFont(chipFont());
    p.setPen(face.content);
    p.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, term_);
    if (FocusVisible::shows(this)) FocusRing::paintInside(p, box, [&](const QRectF& r) { return shape(face, r); });
}

QPainterPath Chip::shape(const ChipFace& face, const QRectF& rect) const {
    return face.capsule ? Drawing::capsule(rect) : Drawing::continuousRect(rect, face.radius);
}

// Adding 0.5 tests the pixel's centre: the corner pixel (0, 0) is tested at (0.5, 0.5), which lies
// outside the rounded shape.
bool Chip::hitButton(const QPoint& pos) const {
    return model_ && shape(model_->face(term_), QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

// Moves come in a stream, so the guard passes on just the crossings to the hand and the model.
void Chip::setPointerInside(bool inside) {
    if (inside == pointerInside_) return;
    pointerInside_ = inside;
    hand_->hoverChanged(inside);
    if (model_) model_->setHovering(term_, inside);
}

void Chip::enterEvent(QEnterEvent* e) {
    setPointerInside(hitButton(e->position().toPoint()));
    QAbstractButton::enterEvent(e);
}

void Chip::mouseMoveEvent(QMouseEvent* e) {
    setPointerInside(hitButton(e->position().toPoint()));
    QAbstractButton::mouseMoveEvent(e);
}

void Chip::leaveEvent(QEvent* e) {
    setPointerInside(false);
    QAbstractButton::leaveEvent(e);
}

void Chip::hideEvent(QHideEvent* e) {
    hand_->leftWindow();
    QAbstractButton::hideEvent(e);
}

// A key that pressOnEnter() does not take goes on to QAbstractButton, which handles Space.
void Chip::keyPressEvent(QKeyEvent* e) {
    if (!pressOnEnter(*this, e)) QAbstractButton::keyPressEvent(e);
}

}  // namespace orvelle::ui
