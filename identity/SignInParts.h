#pragma once

#include "ui/MacTextButton.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvelle {

// Small pieces the sign-in screens share.
namespace SignInParts {

inline constexpr QColor failureRed{215, 0, 21};
inline constexpr QColor midGrey{112, 112, 112};

// "Cancel", "Change", "Resend code": the ghost text button, radius 8, insets 4, 6, 4, 6, 13 points.
MacTextButton* ghostButton(const QString& title, bool underlined, QColor colour, std::function<void()> action);
// A fixed vertical gap in a column.
QWidget* gap(int height);

}  // namespace SignInParts

// A text that may change or vanish, in a box of fixed height (the screens' error lines and status texts).
class SignInMessage : public QWidget {
    Q_OBJECT
public:
    SignInMessage(int height, qreal fontSize, QColor colour, Qt::Alignment alignment, QWidget* parent = nullptr);
    void setText(const std::optional<QString>& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    qreal fontSize_;
    QColor colour_;
    Qt::Alignment alignment_;
};

}  // namespace orvelle
