#pragma once

#include <QWidget>

namespace orvelle::ui {

class HoverWatch;
class Tween;

// A white list row that turns grey 249 under the pointer (square, no outline). The change always fades.
// Give it a layout for its content.
class ListRow : public QWidget {
    Q_OBJECT
public:
    explicit ListRow(QWidget* parent = nullptr);

    bool isHovering() const;
    qreal hoverProgress() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    HoverWatch* watch_;
    Tween* tween_;
};

}  // namespace orvelle::ui
