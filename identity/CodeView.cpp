/*
 * Builds the code screen around a nearly transparent line edit that takes the keyboard, while the
 * visible boxes are painted from the model's code. An edit goes from the field to the model, which
 * filters it and signals back; refresh() then copies the state of model and store into the
 * widgets. Since refresh() reads everything afresh, the model's and the store's signals can share
 * it. It touches widgets made throughout the constructor, so it is connected and first called at
 * the end.
 */
#include "identity/CodeView.h"

#include "identity/Wordmark.h"
#include "identity/SignInParts.h"
#include "identity/SignInRules.h"
#include "ui/Drawing.h"
#include "ui/FocusRing.h"
#include "ui/BackButton.h"
#include "ui/Font.h"
#include "ui/KeyboardPlace.h"
#include "ui/PrimaryButton.h"
#include "ui/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace orvelle::identity {

namespace {

// The six boxes over the hidden field; a click anywhere on them puts the focus in the field.
class CodeEntry : public QWidget {
public:
    CodeEntry(CodeModel& model, QLineEdit* field, QWidget* parent) : QWidget(parent), model_(model), field_(field) {
        setFixedHeight(62);
        setAccessibleName(QStringLiteral("Verification code"));
        // The field arrives without a parent; from here this widget owns it and deletes it.
        field_->setParent(this);
        // The keyboard's place is the box the next digit goes into (the last once all six are typed).
        ui::FocusRing::drawOver(this, field_, [this](const QRectF& area) {
            // With two digits typed this is min(2, 5) = 2, the third box; with all six it is
            // min(6, 5) = 5, so the index never runs past the last box.
            const int next = std::min<int>(int(model_.code().size()), signin::codeLength - 1);
            return ui::Drawing::continuousRect(boxAt(area, next), 11.5);
        });
    }

    // Box i of the six laid over `area`.
    static QRectF boxAt(const QRectF& area, int i) {
        const qreal spacing = 10;
        // Six boxes leave five gaps. An area 350 wide gives (350 - 50) / 6 = 50 for each box, and
        // box 2 then starts 2 * (50 + 10) = 120 from the left edge.
        const qreal boxWidth = (area.width() - 5 * spacing) / 6;
        return QRectF(area.left() + i * (boxWidth + spacing), area.top(), boxWidth, area.height());
    }

protected:
    // No layout manages the field, so its size has to follow the boxes here.
    void resizeEvent(QResizeEvent*) override { field_->setGeometry(rect()); }
    void mousePressEvent(QMouseEvent*) override { field_->setFocus(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString& code = model_.code();
        p.setFont(ui::Font::system(22, QFont::DemiBold));
        for (int i = 0; i < signin::codeLength; ++i) {
            const QRectF box = boxAt(rect(), i);
            const bool filled = i < code.size();
            p.fillPath(ui::Drawing::continuousRect(box, 12), Qt::white);
            p.setPen(QPen(filled ? ui::Theme::accentSoft : ui::Theme::border, 1));
            // The outline's radius is the fill's 12 less half the one-pixel pen.
            p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(box, 1), 11.5));
            if (filled) {
                p.setPen(ui::Theme::ink);
                p.drawText(box, Qt::AlignCenter, QString(code[i]));
            }
        }
    }

private:
    CodeModel& model_;
    QLineEdit* field_;
};

}  // namespace

CodeView::CodeView(AuthStore& auth, SignInTelemetry& telemetry, QString email, std::function<void()> onBack,
                         Clock& clock, AuthPage::ChooserFactory chooser, QWidget* parent)
    : SignInScreen(onBack, parent), model_(auth, telemetry, email, clock) {
    QVBoxLayout* layout = column();
    layout->addWidget(new ui::BackButton(onBack), 0, Qt::AlignLeft);
    layout->addWidget(SignInParts::gap(2));
    layout->addWidget(new AuthHeading(QStringLiteral("Check your inbox"), std::nullopt));

    auto* address = new QWidget;
    auto* addressRow = SignInParts::ghostButtonRow(address);
    addressRow->setSpacing(6);
    auto* sentTo = SignInParts::textLabel(QStringLiteral("Code sent to ") + email + u'.', 13, addressGrey);
    addressRow->addWidget(sentTo);
    addressRow->addWidget(SignInParts::ghostButton(QStringLiteral("Change"), true, ui::Theme::inkSecondary,
                                                   [this] { model_.changeAddress(); }));
    addressRow->addStretch(1);
    layout->addWidget(address);
    layout->addWidget(SignInParts::gap(6 - 10 + 10));

    field_ = new QLineEdit;
    field_->setAccessibleName(QStringLiteral("Verification code field"));
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* faint = new QGraphicsOpacityEffect(field_);
    // Qt gives no keyboard focus to a hidden widget, so the field stays visible to Qt and is only
    // made too faint to notice.
    faint->setOpacity(0.01);
    field_->setGraphicsEffect(faint);
    entry_ = new CodeEntry(model_, field_, nullptr);
    layout->addWidget(entry_);
    // Every edit goes through the filter; Return does nothing.
    connect(field_, &QLineEdit::textEdited, &model_, &CodeModel::codeChanged);
    // submit() emits this before it calls the store, so the field has let go of the focus by the
    // time refresh() disables it.
    connect(&model_, &CodeModel::focusReleased, field_, [this] { field_->clearFocus(); });

    // The automatic submit fires only on an edit. After a failed check the six digits are still
    // there, and this button sends them again without retyping.
    continue_ = new ui::PrimaryButton(QStringLiteral("Continue"), false, [this] { model_.submit(); });
    layout->addWidget(continue_);

    auto* resendRow = new QWidget;
    auto* resendLayout = SignInParts::ghostButtonRow(resendRow);
    resendLayout->addStretch(1);
    countdown_ = SignInParts::textLabel(QString(), 13, ui::Theme::inkTertiary);
    resendLayout->addWidget(countdown_);
    resend_ = SignInParts::ghostButton(QStringLiteral("Resend code"), true, ui::Theme::inkSecondary, [this] {
        // Pressed from the keyboard, the button goes: the keyboard goes on to the field the new code is
        // typed into.
        const bool fromKeyboard = resend_->hasFocus();
        // The signals from resend() run refresh() before the call returns, and that hides this
        // button. Its focus therefore has to be read beforehand.
        model_.resend();
        if (fromKeyboard) refocusTarget();
    });
    resendLayout->addWidget(resend_);
    resendLayout->addStretch(1);
    layout->addWidget(resendRow);

    layout->addWidget(SignInParts::gap(6 - 10 + 10));
    error_ = new SignInMessage(28, 13, SignInParts::failureRed, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(error_);
    finishPage(clock, std::move(chooser));

    connect(&auth, &AuthStore::stateChanged, this, &CodeView::refresh);
    connect(&model_, &CodeModel::codeEdited, this, &CodeView::refresh);
    connect(&model_, &CodeModel::secondsUntilResendChanged, this, &CodeView::refresh);
    setFocusTarget(field_);
    refresh();
}

void CodeView::refresh() {
    // "Resend code" gives way to its countdown: the keyboard stays on the page, on the control before it.
    const ui::KeyboardPlace keyboard(this);
    const AuthStore& auth = model_.auth();
    // The field differs from the model when the filter dropped something: typing "12a" leaves "12"
    // in the model, and the field is set back to that. setText() does not emit textEdited, so this
    // does not loop back into codeChanged(). Skipping equal text leaves the cursor where it is.
    if (field_->text() != model_.code()) field_->setText(model_.code());
    field_->setEnabled(!auth.isWorking());
    entry_->setAccessibleDescription(signin::codeAccessibilityValue(model_.code()));
    entry_->update();
    // This depends on the code and on the store, so a change in either has to lead here.
    continue_->setEnabled(model_.canContinue());
    SignInParts::setTitle(continue_, auth.isWorking() ? QStringLiteral("Checking…") : QStringLiteral("Continue"));
    // The countdown and the button are never shown together: from 30 down to 1 the text is
    // visible, at 0 the button. This is also what keeps a resend from being pressed early.
    const bool counting = model_.secondsUntilResend() > 0;
    countdown_->setVisible(counting);
    countdown_->setText(signin::resendCountdownText(model_.secondsUntilResend()));
    resend_->setVisible(!counting);
    // A failure from the previous attempt is taken off while a new request runs.
    error_->setText(auth.isWorking() ? std::nullopt : auth.failureMessage());
    keyboard.restore(this);
}

}  // namespace orvelle::identity
