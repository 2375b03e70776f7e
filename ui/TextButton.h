#pragma once

#include "ui/Drawing.h"
#include "ui/InteractiveButton.h"

#include <QFont>

namespace orvelle::ui {

class Spinner;

// A button whose label is a text, optionally after an icon and on a rounded plate: text links, the
// primary and provider buttons, the dialog buttons. The label's size is the text's (plus the icon and the
// side padding), or a fixed height; with `fillsWidth` it takes all the width it is offered, its content
// centred.
class TextButton : public InteractiveButton {
    Q_OBJECT
public:
    struct Label {
        QString text{};
        QFont font{};
        QColor color{};
        QColor fill = Qt::transparent;    // the plate behind the label
        QColor stroke = Qt::transparent;  // the plate's border, inside its edge, width 1
        qreal plateRadius = 0;
        qreal sidePadding = 0;            // left and right of the content, inside the plate
        int height = 0;                   // 0: as tall as the text
        bool fillsWidth = false;
        Drawing::Shadow shadow{};         // cast by the plate
        QString icon{};                     // a glyph name, a resource or a file; none when empty
        QSizeF iconSize{};
        qreal spacing = 10;               // between icon and text
    };

    TextButton(Label label, InteractiveStyle style, QWidget* parent = nullptr);
    ~TextButton() override;

    const Label& label() const { return label_; }
    void setLabel(Label label);
    // While busy, a small spinner in the text's colour takes the icon's place.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

protected:
    QSize labelSizeHint() const override;
    QMargins labelBleed() const override;
    void paintLabel(QPainter& painter, const QRectF& rect, const LabelLook& look) override;
    // A plate with no padding around it is the button's whole shape.
    QPainterPath outline(const QRectF& rect) const override;

private:
    bool hasPlate() const { return label_.fill.alpha() > 0 || label_.stroke.alpha() > 0; }

    Label label_;
    bool busy_ = false;
    Spinner* spinner_;
};

}  // namespace orvelle::ui
