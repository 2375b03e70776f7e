/*
 * Lays out the passphrase prompt as one column of widgets and hands the user's answers back to it.
 * rebuild() makes the whole column for the prompt's mode, and refresh() brings the existing
 * widgets up to date, turning to rebuild() when the mode has changed. Submitting and cancelling
 * only call the prompt, whose changed signal then leads back to refresh(). prompt_ turns null when
 * the prompt is destroyed, so the handlers test it before use.
 */
#include "settings/SyncPassphraseSheet.h"

#include "ui/Font.h"
#include "ui/TextButton.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace orvelle::settings {

using Prompt = settingsmodels::SyncPassphrasePrompt;

namespace {

// Serves both as the column's margin and in the width that text is wrapped to, 420 - 2 × 24 = 372.
// The two have to agree, or a label's minimum height is worked out for the wrong width.
constexpr int kInset = 24;

ui::TextLabel* wrapped(const QString& text, const QFont& font, QColor color, QWidget* parent) {
    auto* label = new ui::TextLabel(ui::TextBlock(text, font), color, parent);
    // The sheet's width is fixed, so the wrapped height is known now.
    label->setMinimumHeight(label->heightForWidth(SyncPassphraseSheet::sheetWidth - 2 * kInset));
    label->setAccessibleName(text);
    return label;
}

// Adds a caption and its field to the column and records both in `parts`. rebuild() removes only
// what is recorded there, so a widget left out would stay on the sheet after a change of mode.
QLineEdit* hiddenField(const QString& label, QVBoxLayout* into, QList<QWidget*>& parts, QWidget* parent) {
    auto* caption = new ui::TextLabel(ui::TextBlock(label, ui::Font::system(12.5, QFont::Medium)), ui::Theme::inkSecondary, parent);
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setFont(ui::Font::system(13));
    field->setFixedHeight(36);
    field->setAccessibleName(label);
    // Nothing typed here may leave the field: no copy, no drag, no input-method memory.
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setDragEnabled(false);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: %1; border: 1px solid %2; "
                                        "border-radius: 10px; padding: 0 11px; }")
                             .arg(ui::Theme::ink.name(), ui::Theme::hairline.name()));
    into->addSpacing(16);
    into->addWidget(caption);
    into->addSpacing(6);
    into->addWidget(field);
    parts << caption << field;
    return field;
}

}  // namespace

SyncPassphraseSheet::SyncPassphraseSheet(Prompt& prompt, QWidget* parent)
    : QWidget(parent), prompt_(&prompt), column_(new QVBoxLayout(this)), builtMode_(prompt.mode()) {
    setFixedWidth(sheetWidth);
    setObjectName(QStringLiteral("syncPassphraseSheet"));
    column_->setContentsMargins(kInset, kInset, kInset, kInset);
    column_->setSpacing(0);
    rebuild();
    connect(&prompt, &Prompt::changed, this, &SyncPassphraseSheet::refresh);
}

// Needs a live prompt: the constructor has one, and refresh() tests for it first. Old parts are
// hidden at once but deleted later, since this can run inside a signal sent by one of them.
// Emptying the column deletes layout items only, not the widgets.
void SyncPassphraseSheet::rebuild() {
    for (QWidget* part : std::exchange(parts_, {})) {
        part->hide();
        part->deleteLater();
    }
    while (QLayoutItem* item = column_->takeAt(0)) delete item;
    // repeat_ has to be null outside create mode, because the other methods tell by it whether
    // there is a second field.
    passphrase_ = repeat_ = nullptr;
    // The old problem label is a child of the old problemHost_ and goes with it.
    problem_ = nullptr;
    // Set before the refresh() at the end, which would otherwise still see a difference and
    // rebuild without end.
    builtMode_ = prompt_->mode();

    auto* heading = new ui::TextLabel(ui::TextBlock(prompt_->title(), ui::Font::system(20, QFont::Bold)), ui::Theme::ink, this);
    heading->setAccessibleName(prompt_->title());
    auto* message = wrapped(prompt_->message(), ui::Font::system(12.5), ui::Theme::inkSecondary, this);
    column_->addWidget(heading);
    column_->addSpacing(4);
    column_->addWidget(message);
    parts_ << heading << message;
    passphrase_ = hiddenField(Prompt::passphraseLabel(), column_, parts_, this);
    if (builtMode_ == Prompt::Mode::create) repeat_ = hiddenField(Prompt::repeatLabel(), column_, parts_, this);
    for (QLineEdit* field : {passphrase_, repeat_})
        if (field) connect(field, &QLineEdit::returnPressed, this, &SyncPassphraseSheet::submit);

    // The gap of 12 above the problem text is this host's own margin, so hiding the host takes the
    // gap away too.
    problemHost_ = new QWidget(this);
    auto* problemBox = new QVBoxLayout(problemHost_);
    problemBox->setContentsMargins(0, 12, 0, 0);
    column_->addWidget(problemHost_);
    parts_ << problemHost_;

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    cancel_ = new ui::TextButton({.text = QStringLiteral("Cancel"), .font = ui::Font::system(13), .color = ui::Theme::ink},
                                 ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)}, this);
    confirm_ = new ui::TextButton({.text = prompt_->confirmTitle(), .font = ui::Font::system(13, QFont::DemiBold),
                                   .color = Qt::white, .fill = ui::Theme::fillDark, .plateRadius = 10, .sidePadding = 18,
                                   .height = 32},
                                  ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column_->addSpacing(20);
    column_->addLayout(buttons);
    parts_ << cancel_ << confirm_;
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (prompt_) prompt_->cancel();
    });
    connect(confirm_, &QAbstractButton::clicked, this, &SyncPassphraseSheet::submit);
    // Linked pair by pair from first to last: passphrase, repeat if there is one, Cancel, confirm.
    // In the modes with one field Tab goes from it straight to Cancel.
    setTabOrder(passphrase_, repeat_ ? repeat_ : static_cast<QWidget*>(cancel_));
    if (repeat_) setTabOrder(repeat_, cancel_);
    setTabOrder(cancel_, confirm_);
    passphrase_->setFocus();
    refresh();
}

void SyncPassphraseSheet::refresh() {
    if (!prompt_) return;
    // rebuild() ends with a refresh() of its own, so nothing is left to do after it.
    if (prompt_->mode() != builtMode_) {
        rebuild();
        return;
    }
    const bool working = prompt_->isWorking();
    for (QLineEdit* field : {passphrase_, repeat_})
        if (field) field->setEnabled(!working);
    confirm_->setEnabled(!working);
    confirm_->setBusy(working);
    // Changes only the text of a copy, so the font, colours and sizes set in rebuild() stay.
    auto label = confirm_->label();
    label.text = working ? Prompt::workingTitle() : prompt_->confirmTitle();
    confirm_->setLabel(label);
    confirm_->setAccessibleName(label.text);
    // The label is made anew on each refresh, so an old problem never remains beside or in place
    // of the present one.
    if (problem_) {
        problem_->hide();
        problem_->deleteLater();
        problem_ = nullptr;
    }
    if (const auto& problem = prompt_->problem()) {
        problem_ = wrapped(*problem, ui::Font::system(12.5, QFont::Medium), ui::Theme::dangerFill, problemHost_);
        problemHost_->layout()->addWidget(problem_);
        // A wrong passphrase is typed again from the start.
        passphrase_->selectAll();
        // A disabled field cannot take the focus, and the fields are disabled while the prompt is
        // working.
        if (!working) passphrase_->setFocus();
    }
    problemHost_->setVisible(prompt_->problem().has_value());
    // Lays the column out now and not on a later event, so that adjustSize() takes a height that
    // counts the problem text just added or removed.
    column_->invalidate();
    column_->activate();
    adjustSize();
}

// Does nothing while the prompt is working or once it is gone. Without a second field the repeat
// is passed as an empty string.
void SyncPassphraseSheet::submit() {
    if (!prompt_ || prompt_->isWorking()) return;
    prompt_->submit(passphrase_->text(), repeat_ ? repeat_->text() : QString());
}

// Gets the keys that the focused child lets through; those other than Escape, Return and Enter go
// on to the base class.
void SyncPassphraseSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (prompt_) prompt_->cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SyncPassphraseSheet::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::white); }

}  // namespace orvelle::settings
