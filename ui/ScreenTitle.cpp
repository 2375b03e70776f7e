/*
 * Builds the title label in two steps: the constructor sets what a screen reader meets, then
 * makeScreenTitle adds the look.
 */
#include "ui/ScreenTitle.h"

#include "ui/AccessibleRole.h"
#include "ui/Font.h"
#include "ui/Theme.h"

#include <QLabel>

namespace orvelle::ui {

QFont screenTitleFont() {
    QFont font = Font::system(20, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    return font;
}

ScreenTitleLabel::ScreenTitleLabel(const QString& text) : QLabel(text) {
    AccessibleRole::assign(staticMetaObject, QAccessible::Heading);
    // Set once from the constructor's text: a later setText would not change this name.
    setAccessibleName(text);
}

QLabel* makeScreenTitle(const QString& text) {
    // Has no parent yet, so the caller must give it one or delete it.
    auto* title = new ScreenTitleLabel(text);
    title->setFont(screenTitleFont());
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Theme::ink);
    title->setPalette(palette);
    title->setContentsMargins(24, 24, 24, 24);
    return title;
}

}  // namespace orvelle::ui
