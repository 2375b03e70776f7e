/*
 * Builds the sheet that edits the two service addresses and keeps it in step with its model.
 * Typing and button clicks go to the model; its changed signal comes back to refresh, which copies
 * the addresses and any refusal into the widgets. The sheet makes no decision about an address
 * itself: whether one is refused is read from the model.
 */
#include "settings/BackendSheet.h"

#include "core/Endpoints.h"
#include "ui/FocusRing.h"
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

namespace {


// Adds a caption with a field below it to the given layout and returns the field, which belongs to
// parent. The caption is a separate widget that is not tied to the field, so the field gets the
// same text as its accessible name.
QLineEdit* addressField(const QString& label, const QString& placeholder, QVBoxLayout* into, QWidget* parent) {
    auto* box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(new ui::TextLabel(ui::TextBlock(label, ui::Font::system(12.5, QFont::Medium)), ui::Theme::inkSecondary, parent));
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(ui::Font::system(13));
    field->setFixedHeight(36);
    field->setAccessibleName(label);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: %1; border: 1px solid %2; "
                                        "border-radius: 10px; padding: 0 11px; }")
                             .arg(ui::Theme::ink.name(), ui::Theme::hairline.name()));
    ui::FocusRing::drawOver(field, field, 10);
    box->addWidget(field);
    into->addLayout(box);
    return field;
}

ui::TextButton* ghostButton(const QString& text, QWidget* parent) {
    return new ui::TextButton({.text = text, .font = ui::Font::system(13), .color = ui::Theme::ink},
                             ui::InteractiveStyle{ui::InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)}, parent);
}

}  // namespace

BackendSheet::BackendSheet(settingsmodels::BackendSheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // The heading's two lines sit 4 apart; every other item 16.
    column->setSpacing(0);
    // Another name for the same layout, not a nested one. With the layout's own spacing at 0, each
    // gap has to be added by hand: 4 inside the heading, 16 between the other items.
    auto* heading = column;
    heading->addWidget(new ui::TextLabel(ui::TextBlock(title(), ui::Font::system(20, QFont::Bold)), ui::Theme::ink, this));
    // The text wraps at 460 - 48 = 412, the sheet's width less the two side margins of 24. A
    // change to the width or the margins has to be carried into that sum.
    auto* subtitle = new ui::TextLabel(
        ui::TextBlock(QStringLiteral("For this run only. Relaunching goes back to the environment this build was made with."),
                     ui::Font::system(12.5)),
        ui::Theme::inkSecondary, this);
    // The sheet's width is fixed, so the wrapped height is known now.
    subtitle->setMinimumHeight(subtitle->heightForWidth(460 - 48));
    heading->addSpacing(4);
    heading->addWidget(subtitle);
    column->addSpacing(16);
    gateway_ = addressField(QStringLiteral("Gateway"), Endpoints::Local.gatewayURL, column, this);
    column->addSpacing(16);
    controlPlane_ = addressField(QStringLiteral("Control plane"), Endpoints::Local.controlPlaneURL, column, this);
    column->addSpacing(16);
    // The refusal and the gap of 16 below it live in one host widget, as the host's bottom margin.
    // Hiding the host removes both, so no empty band stays above the buttons.
    refusalHost_ = new QWidget(this);
    auto* refusalBox = new QVBoxLayout(refusalHost_);
    refusalBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(refusalHost_);
    refusalBox->setContentsMargins(0, 0, 0, 16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* local = ghostButton(QStringLiteral("Use local"), this);
    auto* cancel = ghostButton(QStringLiteral("Cancel"), this);
    apply_ = new ui::TextButton({.text = QStringLiteral("Apply"), .font = ui::Font::system(13, QFont::DemiBold),
                                .color = Qt::white, .fill = ui::Theme::fillDark, .plateRadius = 10, .sidePadding = 18,
                                .height = 32},
                               ui::InteractiveStyle{ui::InteractiveStyle::Hover::fill, 8, {}}, this);
    buttons->addWidget(local);
    // The stretch takes up the free width, which keeps "Use local" at the left and the other two
    // buttons at the right.
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    column->addSpacing(16);
    column->addWidget(new ui::TextLabel(
        ui::TextBlock(QStringLiteral("The control plane changes at once. An open dictation socket keeps the address it "
                                    "opened with \u2014 sign out and back in to move it."),
                     ui::Font::system(11.5)),
        ui::Theme::inkSecondary, this));

    // textEdited is sent for the user's edits but not for setText, so what refresh writes into a
    // field does not come back to the model as a new edit.
    connect(gateway_, &QLineEdit::textEdited, &model_, &settingsmodels::BackendSheetModel::setGateway);
    connect(controlPlane_, &QLineEdit::textEdited, &model_, &settingsmodels::BackendSheetModel::setControlPlane);
    connect(local, &QAbstractButton::clicked, &model_, &settingsmodels::BackendSheetModel::useLocal);
    connect(cancel, &QAbstractButton::clicked, &model_, &settingsmodels::BackendSheetModel::cancel);
    connect(apply_, &QAbstractButton::clicked, &model_, &settingsmodels::BackendSheetModel::apply);
    connect(&model_, &settingsmodels::BackendSheetModel::changed, this, &BackendSheet::refresh);
    // Nothing has signalled a change yet, so this first call fills the fields and hides the empty
    // refusal host.
    refresh();
}

void BackendSheet::refresh() {
    // Written only when it differs: setText moves the cursor to the end, which would disturb
    // someone typing in the middle of an address.
    if (gateway_->text() != model_.gateway()) gateway_->setText(model_.gateway());
    if (controlPlane_->text() != model_.controlPlane()) controlPlane_->setText(model_.controlPlane());
    if (refusal_) {
        // deleteLater waits for the event loop, so the old label is hidden first. Layouts skip
        // hidden widgets, and the new size below is then worked out without it.
        refusal_->hide();
        refusal_->deleteLater();
        refusal_ = nullptr;
    }
    // The label is made afresh on each refresh, so its text and its accessible name cannot drift
    // apart.
    if (model_.refusal()) {
        refusal_ = new ui::TextLabel(ui::TextBlock(*model_.refusal(), ui::Font::system(12.5, QFont::Medium)),
                                    ui::Theme::dangerFill, refusalHost_);
        refusal_->setAccessibleName(*model_.refusal());
        refusalHost_->layout()->addWidget(refusal_);
    }
    refusalHost_->setVisible(model_.refusal().has_value());
    // The height follows the refusal as it comes and goes; the width stays fixed at 460.
    adjustSize();
}

void BackendSheet::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::white);
}

// Escape takes the same path as the Cancel button and is accepted so that it goes no further up.
// Other keys get the default handling, which lets the parent widget see them.
void BackendSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        model_.cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace orvelle::settings
