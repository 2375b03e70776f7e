#pragma once

#include <QWidget>

namespace orvelle::ui {

// The small info glyph beside a card title: while the pointer rests on it, its hint shows in the host's
// layer. Read by accessibility tools as the hint itself.
class InfoMark : public QWidget {
    Q_OBJECT
public:
    explicit InfoMark(const QString& hint, QWidget* parent = nullptr);
    const QString& hintText() const { return hint_; }
    bool isHovering() const { return hovering_; }
    void setHovering(bool hovering);
    QSize sizeHint() const override { return QSize(12, 12); }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString hint_;
    bool hovering_ = false;
};

}  // namespace orvelle::ui
