/*
 * Runs the deletion survey as a small state machine over step_, picked_ and detail_. Deleting an
 * account starts at confirm, uninstalling starts at reason, and followUp is visited only for
 * reasons that ask for a detail. advance() is the sole way forward: it moves one step or, at the
 * end, hands over the answer and then dismisses.
 */
#include "settingsmodels/DeleteAccountSheetModel.h"

#include "core/TelemetryVocabulary.h"
#include "core/Text.h"

namespace orvelle::settingsmodels {

DeleteAccountSheetModel::DeleteAccountSheetModel(Purpose purpose,
                                                       std::function<void(const services::DeletionFeedback&)> onDelete,
                                                       std::function<void()> dismiss, QList<services::DeletionReason> reasons,
                                                       QObject* parent)
    : QObject(parent), purpose_(purpose), onDelete_(std::move(onDelete)), dismiss_(std::move(dismiss)),
      reasons_(std::move(reasons)), step_(purpose == Purpose::uninstall ? Step::reason : Step::confirm) {}

QString DeleteAccountSheetModel::title() const {
    switch (step_) {
    case Step::confirm: return QStringLiteral("Delete your account?");
    case Step::reason:
        return purpose_ == Purpose::deleteAccount
                   ? QStringLiteral("What\u2019s the main reason you\u2019re deleting your account?")
                   : QStringLiteral("Why are you uninstalling Orvelle?");
    case Step::followUp:
        return picked_ == services::DeletionReason::notExpected ? QStringLiteral("What were you expecting?")
                                                      : QStringLiteral("Tell us more");
    }
    return {};
}

QString DeleteAccountSheetModel::primaryTitle() const {
    if (step_ == Step::confirm) return QStringLiteral("Continue");
    // Follows the same test as advance(), so the button says Continue exactly when another step
    // comes next.
    if (step_ == Step::reason && picked_ && asksForDetail(*picked_)) return QStringLiteral("Continue");
    return purpose_ == Purpose::uninstall ? QStringLiteral("Send") : QStringLiteral("Delete account");
}

bool DeleteAccountSheetModel::isPrimaryDisabled() const {
    switch (step_) {
    case Step::confirm: return false;
    case Step::reason: return !picked_.has_value();
    case Step::followUp: return text::trimmed(detail_).isEmpty();
    }
    return false;
}

void DeleteAccountSheetModel::pick(services::DeletionReason reason) {
    // Picks outside the reason step are ignored, so the reason cannot change beneath an open
    // follow-up question.
    if (step_ != Step::reason || picked_ == reason) return;
    picked_ = reason;
    emit changed();
}

void DeleteAccountSheetModel::setDetail(const QString& text) {
    // Cut before comparing: with 1000 characters held, typing one more yields the same text and no
    // changed().
    const QString kept = text::prefixCharacters(text, services::DeletionFeedback::maxDetailLength);
    if (kept == detail_) return;
    detail_ = kept;
    emit changed();
}

void DeleteAccountSheetModel::setStep(Step step) {
    if (step_ == step) return;
    step_ = step;
    emit changed();
}

void DeleteAccountSheetModel::advance() {
    if (isPrimaryDisabled()) return;
    if (step_ == Step::confirm) return setStep(Step::reason);
    if (step_ == Step::reason && picked_ && asksForDetail(*picked_)) return setStep(Step::followUp);
    // The detail goes out untrimmed, and text from an earlier follow-up stays even if the user
    // went back and picked another reason; UninstallWatcher::report() drops it in that case.
    if (onDelete_) onDelete_(services::DeletionFeedback{picked_, detail_, toString(TelemetryPlatform::desktop)});
    if (dismiss_) dismiss_();
}

void DeleteAccountSheetModel::back() {
    // The pick and the typed text are kept, so going forward again shows them.
    if (step_ == Step::followUp) setStep(Step::reason);
}

void DeleteAccountSheetModel::close() {
    // An uninstall survey ignores close(); it is dismissed only by answering.
    if (purpose_ == Purpose::deleteAccount && dismiss_) dismiss_();
}

}  // namespace orvelle::settingsmodels
