#pragma once

#include "identity/AuthPage.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"

#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

#include <functional>
#include <optional>

namespace orvelle::identity {

// Small pieces the sign-in screens share.
namespace SignInParts {

inline constexpr QColor failureRed = ui::Theme::danger;
inline constexpr QColor midGrey = ui::Theme::inkGrey;

// "Cancel", "Change", "Resend code": the ghost text button, radius 8, insets 4, 6, 4, 6, 13 points.
ui::TextButton* ghostButton(const QString& title, bool underlined, QColor colour, std::function<void()> action);
// The layout of a row that holds ghost buttons among its texts. A child is cut off at its parent's edge, and a
// ghost button's ground and focus ring reach past its layout box by its insets: the row reaches as far
// above and below its own box, its content staying where it was.
QHBoxLayout* ghostButtonRow(QWidget* row);
// A fixed vertical gap in a column.
QWidget* gap(int height);
// A one-line text in the system font.
QLabel* textLabel(const QString& text, qreal size, QColor colour);
// Changes a button's title, keeping the rest of its look.
void setTitle(ui::TextButton* button, const QString& title);

}  // namespace SignInParts

// A sign-in screen: one column 334 points wide on the page chrome, Escape for the back action, and the
// focus put in its main field when it comes into view.
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    SignInScreen(std::function<void()> onBack, QWidget* parent = nullptr);
    // Shown, the page waits for its main field to be enabled to put the keyboard there.
    bool keyboardPending() const { return focusPending_ && focusTarget_ && isVisible(); }

protected:
    // The column to fill, between flexible space above and below.
    QVBoxLayout* column() const { return column_; }
    // Puts the column on the page; call once the column is filled.
    void finishPage(Clock& clock, AuthPage::ChooserFactory chooser);
    void setFocusTarget(QWidget* target);
    // Sends the keyboard back to the main field (at once, or once the field is enabled again).
    void refocusTarget();
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveFocus();

    std::function<void()> onBack_;
    QWidget* columnWidget_;
    QVBoxLayout* column_;
    QWidget* focusTarget_ = nullptr;
    // The page came into view and its field has not had the focus yet: a field disabled while the store
    // works (the code page appears before the store is idle) takes it once it is enabled.
    bool focusPending_ = false;
};

// A text that may change or vanish, in a box of fixed height (the screens' error lines and status texts).
class SignInMessage : public QWidget {
    Q_OBJECT
public:
    // `height` is kept free for one message; a longer one grows the message to show all its lines.
    SignInMessage(int height, qreal fontSize, QColor colour, Qt::Alignment alignment, QWidget* parent = nullptr);
    void setText(const std::optional<QString>& text);
    QString text() const { return text_; }

    QSize sizeHint() const override { return {0, heightForWidth(width())}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int height_;
    QString text_;
    qreal fontSize_;
    QColor colour_;
    Qt::Alignment alignment_;
};

}  // namespace orvelle::identity
