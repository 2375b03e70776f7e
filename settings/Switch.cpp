/*
 * Draws the switch by hand from its checked state and adds Enter to the keys that press it;
 * QAbstractButton does the toggling.
 */
#include "settings/Switch.h"

#include "ui/Drawing.h"
#include "ui/EnterKey.h"
#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"

#include <QKeyEvent>
#include <QPainter>

namespace orvelle::settings {

Switch::Switch(const QString& accessibleName, bool readOnly, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(sizeHint());
    setAccessibleName(accessibleName);
    // A click gives it the keyboard (without the ring): Tab goes on from the switch the user just set.
    setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    // With this attribute clicks go to the widget beneath, as if the switch were not there.
    if (readOnly) setAttribute(Qt::WA_TransparentForMouseEvents);
    else setCursor(Qt::PointingHandCursor);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(ui::Drawing::capsule(track), isChecked() ? onTrack : offTrack);
    // At 38 × 22 the track is 21 high, so the knob is 17 wide and its left edge lies at 2.5 when
    // off and 18.5 when on.
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (ui::FocusVisible::shows(this)) ui::FocusRing::paintInside(p, track, ui::Drawing::capsule);
}

void Switch::keyPressEvent(QKeyEvent* e) {
    if (!ui::pressOnEnter(*this, e)) QAbstractButton::keyPressEvent(e);
}

}  // namespace orvelle::settings
