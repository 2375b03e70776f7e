#pragma once

#include <QWidget>

namespace orvelle {

// A 12 × 12 information glyph (grey 156/163/175) whose hint shows while the pointer rests on it.
class MacInfoMark : public QWidget {
    Q_OBJECT
public:
    explicit MacInfoMark(const QString& hint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(12, 12); }
    static constexpr QColor tint{156, 163, 175};

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace orvelle
