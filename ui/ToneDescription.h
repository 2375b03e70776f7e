#pragma once

#include "ui/Theme.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace orvelle::ui {

// The sentence under the home screen's tone choices that says what the chosen tone does. It is always as
// tall as the tallest of the three sentences at its width, so the screen does not jump when the choice
// changes (or when no tone is chosen).
class ToneDescription : public QWidget {
    Q_OBJECT
public:
    explicit ToneDescription(QWidget* parent = nullptr);

    // The sentence of a tone, found by its name in any capitalisation, or none.
    static std::optional<QString> text(const QString& tone);
    static const QStringList& toneNames();  // "Formal", "Casual", "Urgent"

    const std::optional<QString>& tone() const { return tone_; }
    void setTone(const std::optional<QString>& tone);

    static constexpr QColor ink = Theme::inkStrong;
    static constexpr qreal lineSpacing = 3.9;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QString> tone_;
};

}  // namespace orvelle::ui
