/*
 * Lays out one sheet for two uses, the languages a person speaks and those to translate into. The
 * two factory functions choose the texts, the list and the signal that announces its changes, and
 * the constructor hands the list and signal to the picker. The sheet does not close itself: the
 * close button, Done and the keys all call onClose_, and whoever presented it does the rest.
 */
#include "settings/LanguagesSheet.h"

#include "settings/SpokenLanguagesPicker.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "ui/ScreenTitle.h"
#include "ui/Font.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::settings {

const LanguagesSheet::Texts LanguagesSheet::spokenTexts{
    QStringLiteral("Languages you speak"), QStringLiteral("Pick up to 5. Orvelle listens for these when you dictate."),
    QStringLiteral("Other languages still work. If Orvelle hears one that isn't here, it writes it and offers to add it.")};

const LanguagesSheet::Texts LanguagesSheet::translationTexts{
    QStringLiteral("Translate into"),
    QStringLiteral("Pick up to 5. These appear in the strip at the top of the screen when you press Translate."),
    QStringLiteral("Speak in any language, and Orvelle writes it in the one you choose. Turn translation on in the "
                   "strip at the top of the screen, next to Tone.")};

// The list and the object announcing its changes are separate parameters, so the sheet needs to
// know neither concrete model. Both factories pass the same object for the two.
LanguagesSheet::LanguagesSheet(Texts texts, settingsmodels::LanguageList& list, QObject* changes, const char* changeSignal,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), onClose_(std::move(onClose)) {
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new ui::TextLabel(ui::TextBlock(texts.title, ui::screenTitleFont()), ui::Theme::ink, this);
    // The hint is the title's tooltip here: the info-mark bubble belongs to the home screens' kit.
    title->setToolTip(texts.hint);
    titles->addWidget(title);
    titles->addWidget(new ui::TextLabel(ui::TextBlock(texts.subtitle, ui::Font::system(13.5)), ui::Theme::inkSubdued, this));
    // The titles take the spare width, which pushes the close button to the right edge.
    header->addLayout(titles, 1);
    auto* close = new ui::TextButton({.text = {}, .color = ui::Theme::inkSubdued, .fill = ui::Theme::fillSubtle,
                                     .plateRadius = 8, .sidePadding = 8, .height = 27, .icon = QStringLiteral("xmark"),
                                     .iconSize = QSizeF(11, 11), .spacing = 0},
                                    ui::InteractiveStyle{ui::InteractiveStyle::Hover::pale, 8, {}}, this);
    close->setAccessibleName(QStringLiteral("Close"));
    // Calling an empty std::function throws, so an onClose that was not given is checked for and
    // the click does nothing.
    connect(close, &QAbstractButton::clicked, this, [this] { if (onClose_) onClose_(); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(20);
    picker_ = new SpokenLanguagesPicker(list, changes, changeSignal, 264, this);
    column->addWidget(picker_);
    column->addSpacing(20);
    done_ = new ui::TextButton({.text = QStringLiteral("Done"), .font = ui::Font::system(15, QFont::DemiBold),
                               .color = Qt::white, .fill = ui::Theme::fillDark, .plateRadius = 12, .height = 48,
                               .fillsWidth = true},
                              ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this);
    connect(done_, &QAbstractButton::clicked, this, [this] { if (onClose_) onClose_(); });
    column->addWidget(done_);
}

LanguagesSheet* LanguagesSheet::spoken(settingsmodels::SpokenLanguages& languages, std::function<void()> onClose, QWidget* parent) {
    // SIGNAL() turns the name into text that is matched at run time. Renaming pickedChanged()
    // would still compile here, but the connection would fail with only a warning; the same goes
    // for languagesChanged() below.
    return new LanguagesSheet(spokenTexts, languages, &languages, SIGNAL(pickedChanged()), std::move(onClose), parent);
}

LanguagesSheet* LanguagesSheet::translation(settingsmodels::Translation& translation, std::function<void()> onClose,
                                                  QWidget* parent) {
    return new LanguagesSheet(translationTexts, translation, &translation, SIGNAL(languagesChanged()),
                                 std::move(onClose), parent);
}

// The temporary painter ends with the statement, so it is closed before the event returns.
void LanguagesSheet::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::white); }

void LanguagesSheet::keyPressEvent(QKeyEvent* e) {
    // Return, and Enter on the keypad, act like Done, and Escape does the same, as there is no
    // separate cancel. Without an onClose_ the key goes to the base class instead of being
    // swallowed.
    if ((e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onClose_)
        return onClose_();
    QWidget::keyPressEvent(e);
}

}  // namespace orvelle::settings
