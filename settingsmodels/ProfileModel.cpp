/*
 * Drives the profile page: permissions, launch at login, sounds, microphone, sign-out, account
 * deletion and the two language pickers. The view calls appear() and disappear() around its time
 * on screen, and the permission timer started between them also serves as the sign that the page
 * is shown. Actions go to the services in s_, and results come back through assign() into the
 * properties. Sign-out and deletion may answer after this model is gone, so their callbacks hold a
 * guarded pointer.
 */
#include "settingsmodels/ProfileModel.h"

#include "core/TelemetryEvent.h"
#include "core/UserDefaults.h"
#include "settingsmodels/DeleteEverythingModel.h"
#include "settingsmodels/ProfileTexts.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/ProfileLog.h"
#include "speech/audio/CueSound.h"
#include "speech/audio/Microphones.h"

namespace orvelle::settingsmodels {

ProfileModel::Deletion ProfileModel::Deletion::over(DeleteEverythingModel& model) {
    Deletion d;
    QPointer<DeleteEverythingModel> m(&model);
    d.deleteEverything = [m](const services::DeletionFeedback& feedback, std::function<void(bool, QString)> done) {
        if (!m) return;
        // Answers once, when this run has settled.
        auto* watch = new QObject(m);
        // The connection belongs to a watcher object made for this run, so it can be removed
        // without touching other listeners. Phases between start and outcome are ignored.
        QObject::connect(m, &DeleteEverythingModel::phaseChanged, watch, [m, watch, done] {
            using Kind = DeleteEverythingModel::Phase::Kind;
            const Kind kind = m->phase().kind;
            if (kind != Kind::done && kind != Kind::failed) return;
            watch->deleteLater();
            // deleteLater() acts only once the event loop runs again. Without this disconnect, the
            // reset to idle below or a new run could call this handler again first.
            QObject::disconnect(m, nullptr, watch, nullptr);
            // Read before the reset to idle, while the model is still in the phase the text
            // describes.
            const QString text = m->resultText().value_or(QString());
            // The application keeps one deletion model: once the sentence is read it is ready again.
            m->setPhase(DeleteEverythingModel::Phase::idle());
            done(kind == Kind::done, text);
        });
        // Started after connecting, so a run that settles at once is still noticed.
        m->deleteEverything(feedback);
    };
    d.finish = [m] {
        // Once only: the result's alert, the screen going and the quit may each ask.
        if (m && m->owesFinish()) m->finish();
    };
    return d;
}

ProfileModel::ProfileModel(Services services, Clock& clock, QObject* parent)
    : QObject(parent), s_(std::move(services)), clock_(clock) {
    dictationSoundsOn_ = speech::CueSound::soundsEnabled(s_.defaults);
    connect(&s_.spokenLanguages, &SpokenLanguages::pickerRequestChanged, this, [this] {
        // A request made while the page is hidden is not lost: appear() finds the waiting language
        // and opens the picker then.
        if (tick_.active()) assign(isPickingLanguages_, true);  // only while the page is shown
    });
    connect(&s_.translation, &Translation::pickerRequestChanged, this, [this] {
        if (tick_.active()) openTranslationPickerIfWanted();
    });
}

ProfileModel::~ProfileModel() {
    // The account is gone but the result was never closed, so the sign-out still owed is done
    // here.
    if (deletionPhase_ == Deletion::Phase::done) s_.deletion.finish();
}

void ProfileModel::appear() {
    if (s_.spokenLanguages.waiting()) assign(isPickingLanguages_, true);
    // Read at once, because the timer gives its first answer only after a full interval.
    refreshPermissions();
    tick_ = clock_.every(permissionInterval, this, [this] { refreshPermissions(); });
    // Read again at each appearance, since the entry can be changed outside the program.
    assign(launchesAtLogin_, s_.loginItem.status() == LoginItem::Status::enabled);
    openTranslationPickerIfWanted();
}

void ProfileModel::disappear() {
    // From here on, picker requests are left for the next appear().
    tick_.cancel();
    s_.forgetPermissions();
}

void ProfileModel::refreshPermissions() {
    assign(micGranted_, s_.microphoneGranted());
    assign(accessibilityGranted_, s_.accessibilityGranted());
    s_.observePermissions(micGranted_, accessibilityGranted_);
}

std::optional<QString> ProfileModel::setLaunchAtLogin(bool enabled) {
    const auto result = enabled ? s_.loginItem.registerItem() : s_.loginItem.unregisterItem();
    if (result) return std::nullopt;
    ORV_LOG_ERROR(loginItem) << "launch at login " << (enabled ? "register" : "unregister") << " failed: "
                             << priv(result.error());
    if (s_.loginItem.status() == LoginItem::Status::requiresApproval) return ProfileTexts::launchAtLoginApproval;
    return ProfileTexts::launchAtLoginFailure(result.error());
}

void ProfileModel::applyLaunchAtLogin(bool requested) {
    // The switch follows the click first. After the attempt it is set from the real status, so a
    // failed registration moves it back.
    assign(launchesAtLogin_, requested);
    const auto problem = setLaunchAtLogin(requested);
    assign(launchAtLoginProblem_, problem);
    assign(launchesAtLogin_, s_.loginItem.status() == LoginItem::Status::enabled);
    if (problem) return;
    // A change the system accepted but does not show is not reported.
    if (requested == launchesAtLogin_) s_.track(TelemetryEvent::launchAtLoginToggled(requested));
}

void ProfileModel::setDictationSounds(bool on) {
    assign(dictationSoundsOn_, on);
    s_.defaults.setBoolean(speech::CueSound::soundsEnabledKey, on);
}

void ProfileModel::chooseMicrophone(const speech::AudioInputDevice& device) {
    // With "usb-1" stored, choosing "usb-1" clears the choice, while "usb-2" replaces it.
    const auto stored = s_.defaults.string(speech::Microphones::chosenKey);
    // Choosing the chosen device again hands the choice back to the automatic order.
    if (stored && *stored == device.uid) speech::Microphones::setChosenUID(s_.defaults, std::nullopt);
    else speech::Microphones::setChosenUID(s_.defaults, device.uid);
    // Runs after both branches, once the stored choice is up to date.
    s_.microphones.refresh();
}

void ProfileModel::beginSignOut() {
    // A second click while signing out neither repeats the request nor counts the event twice.
    if (isSigningOut_) return;
    assign(isSigningOut_, true);
    s_.track(TelemetryEvent::signedOut());
    QPointer<ProfileModel> self(this);
    s_.signOut([self] {
        if (self) self->assign(self->isSigningOut_, false);
    });
}

void ProfileModel::confirmDeletion() { setConfirmingDeletion(true); }

void ProfileModel::setConfirmingDeletion(bool confirming) {
    // Setting the same value again must not count another view of the confirmation.
    if (isConfirmingDeletion_ == confirming) return;
    assign(isConfirmingDeletion_, confirming);
    if (confirming) s_.track(TelemetryEvent::accountDeletionViewed());
}

void ProfileModel::startDeletion(const services::DeletionFeedback& feedback) {
    // Only one deletion runs at a time; after a failure a new attempt is allowed.
    if (deletionPhase_ == Deletion::Phase::working) return;
    assign(deletionPhase_, Deletion::Phase::working);
    QPointer<ProfileModel> self(this);
    // Copied out of s_, because the callback may need it after this model and its services are
    // destroyed.
    const auto finish = s_.deletion.finish;
    s_.deletion.deleteEverything(feedback, [self, finish](bool ok, QString text) {
        // Nobody is left to show the result: a deleted account still must not stay signed in.
        if (!self) {
            if (ok) finish();
            return;
        }
        // The text is set before the phase, so it is already there when the phase turns to done or
        // failed.
        self->assign(self->deletionResult_, std::optional<QString>(text));
        self->assign(self->deletionPhase_, ok ? Deletion::Phase::done : Deletion::Phase::failed);
    });
}

void ProfileModel::deletionResultClosed() {
    // Noted before the phase returns to idle. Going idle ahead of finish() also keeps the
    // destructor from asking for it a second time.
    const bool deleted = deletionPhase_ == Deletion::Phase::done;
    assign(deletionResult_, std::optional<QString>());
    assign(deletionPhase_, Deletion::Phase::idle);
    // The user has read that the account is gone: sign out and start afresh.
    if (deleted) s_.deletion.finish();
}

void ProfileModel::editSpokenLanguages() {
    // Hides the card while the sheet is open but keeps the step, so closing the sheet can complete
    // it.
    if (s_.spokenLanguages.tour() == LanguagesTourStep::languages) s_.spokenLanguages.setTourShown(false);
    assign(isPickingLanguages_, true);
}

void ProfileModel::languagesSheetDismissed() {
    assign(isPickingLanguages_, false);
    s_.spokenLanguages.setWaiting(std::nullopt);
    // Moves the tour to its last step if it was on the languages step, whether or not a language
    // was changed.
    s_.spokenLanguages.completeLanguagesStep();
}

void ProfileModel::openTranslationPicker() { assign(isPickingTranslation_, true); }

void ProfileModel::openTranslationPickerIfWanted() {
    if (!s_.translation.wantsPicker()) return;
    // Cleared before opening, so one request opens the sheet once although both appear() and the
    // signal lead here.
    s_.translation.setWantsPicker(false);
    assign(isPickingTranslation_, true);
}

void ProfileModel::translationSheetDismissed() { assign(isPickingTranslation_, false); }

}  // namespace orvelle::settingsmodels
