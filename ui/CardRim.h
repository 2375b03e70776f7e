#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace orvelle::ui {

// The 1-point hairline round a rounded card, drawn over the card's content: rows that fill the card paint
// their own ground and would hide a border painted under them. A child as large as the card, kept on top,
// that ignores the pointer; it asks `colour` at each paint.
class CardRim : public QWidget {
    Q_OBJECT
public:
    CardRim(QWidget* card, qreal radius, std::function<QColor()> colour);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal radius_;
    std::function<QColor()> colour_;
};

}  // namespace orvelle::ui
