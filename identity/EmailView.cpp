/*
 * Builds the address page once in the constructor and from then on changes it through refresh(),
 * which copies the state of the model and the store onto the widgets. Typing flows from the field
 * into the model, whose change signal leads back to refresh(). Return and the button both end in
 * the model's send(), and the store's stateChanged then updates the title, the enabled states and
 * the failure text.
 */
#include "identity/EmailView.h"

#include "identity/Wordmark.h"
#include "identity/SignInParts.h"
#include "ui/FocusRing.h"
#include "ui/BackButton.h"
#include "ui/Font.h"
#include "ui/PrimaryButton.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace orvelle::identity {

EmailView::EmailView(AuthStore& auth, SignInTelemetry& telemetry, std::function<void()> onBack, Clock& clock,
                           AuthPage::ChooserFactory chooser, QWidget* parent)
    : SignInScreen(onBack, parent), model_(auth, telemetry) {
    QVBoxLayout* layout = column();
    layout->addWidget(new ui::BackButton(onBack), 0, Qt::AlignLeft);
    layout->addWidget(SignInParts::gap(2 - 10 + 10));
    layout->addWidget(new AuthHeading(QStringLiteral("What's your email?"),
                                         QStringLiteral("We'll send a six-digit code. No password to remember.")));
    layout->addWidget(SignInParts::gap(12 + 24 - 10));

    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("name@company.com"));
    field_->setAccessibleName(QStringLiteral("Email address"));
    field_->setFont(ui::Font::system(16));
    field_->setFixedHeight(54);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: %1; border: 1px solid %2; border-radius: 14px;"
                                         " padding: 0 16px; } QLineEdit:focus { border-color: %3; }")
                              .arg(ui::Theme::ink.name(), ui::Theme::hairline.name(), focusBorder.name()));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::PlaceholderText, ui::Theme::inkTertiary);
    field_->setPalette(palette);
    layout->addWidget(field_);
    ui::FocusRing::drawOver(field_, field_, 14);
    // textEdited fires for the user's edits but not for setText(), so the text that refresh()
    // writes into the field does not come back here as a new edit.
    connect(field_, &QLineEdit::textEdited, &model_, &EmailModel::setEmail);
    connect(field_, &QLineEdit::returnPressed, &model_, &EmailModel::send);
    connect(&model_, &EmailModel::focusReleased, field_, [this] { field_->clearFocus(); });

    send_ = new ui::PrimaryButton(QStringLiteral("Send me a code"), false, [this] { model_.send(); });
    layout->addWidget(send_);
    layout->addWidget(SignInParts::gap(6 - 10 + 10));
    error_ = new SignInMessage(28, 13, SignInParts::failureRed, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(error_);
    finishPage(clock, std::move(chooser));

    connect(&auth, &AuthStore::stateChanged, this, &EmailView::refresh);
    connect(&model_, &EmailModel::emailChanged, this, &EmailView::refresh);
    setFocusTarget(field_);
    // No signal has fired yet, so this first call gives the button its enabled state and shows a
    // failure the store may already hold.
    refresh();
}

void EmailView::refresh() {
    const AuthStore& auth = model_.auth();
    // After normal typing the two are equal and the field is left alone; setText() would move the
    // cursor to the end in the middle of an edit.
    if (field_->text() != model_.email()) field_->setText(model_.email());
    field_->setEnabled(!auth.isWorking());
    send_->setEnabled(model_.canSend());
    SignInParts::setTitle(send_, auth.isWorking() ? QStringLiteral("Sending…") : QStringLiteral("Send me a code"));
    // A failure from an earlier attempt is hidden while a new request runs.
    error_->setText(auth.isWorking() ? std::nullopt : auth.failureMessage());
}

}  // namespace orvelle::identity
