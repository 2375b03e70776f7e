#pragma once

#include <QSizeF>
#include <QWidget>

namespace orvelle::ui {

// The picture of the fn key at a given height, width to height 1.3069, with a hard shadow below it.
class KeycapFn : public QWidget {
    Q_OBJECT
public:
    explicit KeycapFn(qreal height, QWidget* parent = nullptr);

    // The picture's exact size and how far down its shadow falls.
    static QSizeF pictureSize(qreal height) { return {height * 1.3069307494363853, height}; }
    static qreal shadowDrop(qreal height) { return height * 0.08910914763281944; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal height_;
};

}  // namespace orvelle::ui
