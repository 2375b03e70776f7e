#pragma once

#include <QWidget>

namespace orvelle {

class MacHoverWatch;
class MacTween;

// A white list row that turns grey 249 under the pointer (square, no outline). The change always fades.
// Give it a layout for its content.
class MacListRow : public QWidget {
    Q_OBJECT
public:
    explicit MacListRow(QWidget* parent = nullptr);

    bool isHovering() const;
    qreal hoverProgress() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MacHoverWatch* watch_;
    MacTween* tween_;
};

}  // namespace orvelle
