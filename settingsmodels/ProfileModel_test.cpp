/*
 * Exercises the profile screen's model together with the login item, the text rules and the opener
 * of the desktop's privacy settings. The model tests build a ProfileParts first and construct the
 * model from its services() and clock, so the parts outlive the model and record what it asked of
 * them. Time moves when a test advances the clock, and a sign-out or deletion ends when the test
 * calls finishSignOut or finishDeletion. That lets a test look at the busy state in between.
 */
#include "settingsmodels/ProfileModel.h"

#include "core/UserDefaults.h"
#include "settingsmodels/ProfileTexts.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/testsupport/ProfileParts.h"
#include "settingsmodels/PrivacySettingsOpener.h"
#include "speech/audio/AudioInputDevice.h"
#include "core/TelemetryEvent.h"
#include "testing/ManualClock.h"
#include "testing/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settingsmodels;
using namespace orvelle::testing;

namespace {

// Calling it without an object works because writeFile is a static member, so one alias serves
// each ProfileParts a test creates.
const auto writeFile = &ProfileParts::writeFile;

}  // namespace

TEST(LoginItem, RegisterWritesAnEntryForThisProgramAndUnregisterRemovesIt) {
    ProfileParts f;
    EXPECT_EQ(f.loginItem.status(), LoginItem::Status::notRegistered);
    ASSERT_TRUE(f.loginItem.registerItem().has_value());
    EXPECT_EQ(f.loginItem.entryPath(), f.dir.filePath("config/autostart/orvelle.desktop"));
    EXPECT_EQ(f.loginItem.status(), LoginItem::Status::enabled);
    QFile entry(f.loginItem.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // Decoding the program from the saved entry checks what a desktop would start, without tying
    // the test to the exact quoting in the file.
    EXPECT_EQ(LoginItem::execProgram(entry.readAll()), f.executable);

    // An entry of another program, or a hidden one, is not ours.
    writeFile(f.loginItem.entryPath(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/other --x\n");
    EXPECT_EQ(f.loginItem.status(), LoginItem::Status::notRegistered);
    // The entry names this very program, so the added Hidden line alone has to turn the status
    // off.
    writeFile(f.loginItem.entryPath(), LoginItem::entryText(f.executable) + "Hidden=true\n");
    EXPECT_EQ(f.loginItem.status(), LoginItem::Status::notRegistered);

    ASSERT_TRUE(f.loginItem.unregisterItem().has_value());
    EXPECT_FALSE(QFile::exists(f.loginItem.entryPath()));
    // Removing a missing entry counts as success, so a caller may unregister without asking for
    // the status first.
    EXPECT_TRUE(f.loginItem.unregisterItem().has_value());  // already gone
}

TEST(LoginItem, ExecQuotingRoundTrips) {
    // The second path holds a space, a dollar sign, double quotes, backticks and one backslash,
    // characters with a special meaning in an Exec line, so it survives only if writing and
    // reading escape them alike.
    for (const QString& program : {QString("/opt/Orvelle/orvelle"), QString("/tmp/a b/$x \"q\" `c` back\\slash")})
        EXPECT_EQ(LoginItem::execProgram(LoginItem::entryText(program)), program);
    // An Exec key under another group is not read. The comparison holds for a null and for an
    // empty string, since Qt treats the two as equal.
    EXPECT_EQ(LoginItem::execProgram("[Other]\nExec=/x\n"), QString());
}

TEST(ProfileModel, LaunchAtLoginFollowsTheEntryAndReportsOnlyRealChanges) {
    ProfileParts f;
    ProfileModel model(f.services(), f.clock);
    model.applyLaunchAtLogin(true);
    EXPECT_TRUE(model.launchesAtLogin());
    EXPECT_EQ(model.launchAtLoginProblem(), std::nullopt);
    EXPECT_TRUE(QFile::exists(f.loginItem.entryPath()));
    EXPECT_EQ(f.events, QList<TelemetryEvent>{TelemetryEvent::launchAtLoginToggled(true)});

    // Removed behind the screen's back: the next appearance shows it off.
    QFile::remove(f.loginItem.entryPath());
    // The model keeps its own flag, so the deleted file shows up once appear() reads the login
    // item's status again.
    model.appear();
    EXPECT_FALSE(model.launchesAtLogin());

    // A folder that cannot be made: the problem shows, the switch reads back off, nothing is reported.
    ProfileParts broken;
    // A plain file occupying the folder's path makes creating the folder fail whatever rights the
    // test runs with, which removing write permission would not do for root.
    writeFile(broken.dir.filePath("config/autostart"), "a file where the folder should be");
    ProfileModel failing(broken.services(), broken.clock);
    failing.applyLaunchAtLogin(true);
    EXPECT_FALSE(failing.launchesAtLogin());
    ASSERT_TRUE(failing.launchAtLoginProblem().has_value());
    // Only the fixed opening is compared; the description after it depends on the error that came
    // back.
    EXPECT_TRUE(failing.launchAtLoginProblem()->startsWith("Your desktop would not change this setting. "));
    EXPECT_TRUE(broken.events.isEmpty());
    QFile::remove(broken.dir.filePath("config/autostart"));
    failing.applyLaunchAtLogin(true);  // a later success clears the text
    EXPECT_EQ(failing.launchAtLoginProblem(), std::nullopt);
    // One event after two attempts shows that the failed one added none.
    EXPECT_EQ(broken.events.size(), 1);
}

TEST(ProfileModel, PermissionsRefreshEveryTwoSecondsWhileShown) {
    ProfileParts f;
    ProfileModel model(f.services(), f.clock);
    model.appear();
    // The first reading happens inside appear(), before the clock has moved.
    EXPECT_EQ(f.observed.size(), 1);
    f.accessibility = true;
    f.clock.advance(ProfileModel::permissionInterval);
    EXPECT_TRUE(model.accessibilityGranted());
    // The pair is microphone first, then accessibility, so only the permission changed above reads
    // true.
    EXPECT_EQ(f.observed.last(), (std::pair{false, true}));
    model.disappear();
    EXPECT_EQ(f.forgotten, 1);
    f.mic = true;
    // Ten seconds would hold five refreshes. The count stays at two, one from appear() and one
    // from the single tick, so disappear() really stopped the timer.
    f.clock.advance(std::chrono::seconds(10));
    EXPECT_FALSE(model.micGranted());
    EXPECT_EQ(f.observed.size(), 2);
}

TEST(ProfileModel, SoundsAndMicrophoneChoiceLiveInTheDefaults) {
    ProfileParts f;
    // A stored value of the wrong type has to act like a missing one and leave the default, on, in
    // place.
    f.defaults.setString("dictationSoundsEnabled", "yes please");  // not a Bool: sounds on
    ProfileModel model(f.services(), f.clock);
    EXPECT_TRUE(model.dictationSoundsOn());
    model.setDictationSounds(false);
    EXPECT_EQ(f.defaults.optionalBoolean("dictationSoundsEnabled"), false);

    speech::AudioInputDevice usb;
    usb.uid = "usb-1";
    model.chooseMicrophone(usb);
    EXPECT_EQ(f.defaults.string("microphoneChosenUID"), "usb-1");
    model.chooseMicrophone(usb);  // chosen again: back to the automatic order
    // The key is removed, not set to an empty string, so a stored choice and no choice stay
    // distinct.
    EXPECT_FALSE(f.defaults.contains("microphoneChosenUID"));
}

TEST(ProfileModel, SignOutReportsFirstAndStaysBusyUntilItEnds) {
    ProfileParts f;
    ProfileModel model(f.services(), f.clock);
    model.beginSignOut();
    EXPECT_TRUE(model.isSigningOut());
    // The event is already recorded while the sign-out is still pending, so reporting does not
    // wait for the result.
    EXPECT_EQ(f.events, QList<TelemetryEvent>{TelemetryEvent::signedOut()});
    // A second request during a running sign-out is ignored; otherwise the event count would reach
    // two.
    model.beginSignOut();
    EXPECT_EQ(f.events.size(), 1);
    f.finishSignOut();
    EXPECT_FALSE(model.isSigningOut());
}

TEST(ProfileModel, AConfirmedDeletionFinishesWhenItsResultClosesOrCanNoLongerBeShown) {
    ProfileParts f;
    auto model = std::make_unique<ProfileModel>(f.services(), f.clock);
    model->confirmDeletion();
    // Asking again while the confirmation is open must not report a second view.
    model->confirmDeletion();
    EXPECT_EQ(f.events, QList<TelemetryEvent>{TelemetryEvent::accountDeletionViewed()});
    model->setConfirmingDeletion(false);
    model->startDeletion({});
    EXPECT_EQ(model->deletionPhase(), ProfileModel::Deletion::Phase::working);
    // The model is destroyed while the deletion is still working, so the completion that follows
    // has to run the finish step without touching the model.
    model.reset();  // the user switched tab
    f.finishDeletion(true, "Your account was deleted.");
    EXPECT_EQ(f.finished, 1);

    ProfileModel again(f.services(), f.clock);
    again.startDeletion({});
    f.finishDeletion(false, "Could not reach the service.");
    EXPECT_EQ(again.deletionPhase(), ProfileModel::Deletion::Phase::failed);
    EXPECT_EQ(again.deletionResult(), "Could not reach the service.");
    // The count still stands at one from the first model: a failed deletion must not sign the user
    // out or relaunch.
    EXPECT_EQ(f.finished, 1);
    again.deletionResultClosed();
    EXPECT_EQ(again.deletionPhase(), ProfileModel::Deletion::Phase::idle);
    EXPECT_EQ(again.deletionResult(), std::nullopt);

    // Deleted while the screen is there: the finish waits until the user closes the result.
    again.startDeletion({});
    f.finishDeletion(true, "Your account was deleted.");
    EXPECT_EQ(again.deletionResult(), "Your account was deleted.");
    EXPECT_EQ(f.finished, 1);
    again.deletionResultClosed();
    EXPECT_EQ(f.finished, 2);
    // Closing twice must not finish twice; the first close has already put the phase back to idle.
    again.deletionResultClosed();
    EXPECT_EQ(f.finished, 2);

    // The screen goes with the result still unread.
    auto unread = std::make_unique<ProfileModel>(f.services(), f.clock);
    unread->startDeletion({});
    f.finishDeletion(true, "Your account was deleted.");
    EXPECT_EQ(f.finished, 2);
    // Destroying the model takes the place of closing the alert, which raises the count from two
    // to three.
    unread.reset();
    EXPECT_EQ(f.finished, 3);
}

TEST(ProfileModel, LanguageSheetsOpenOnRequests) {
    ProfileParts f;
    ProfileModel model(f.services(), f.clock);

    f.translation.setWantsPicker(true);  // asked while another tab was shown
    f.spoken.setWaiting(SpokenLanguage::find("fr"));
    // Both requests were made before this call, so appear() has to look for pending ones and not
    // rely on change signals alone.
    model.appear();
    EXPECT_TRUE(model.isPickingLanguages());
    EXPECT_TRUE(model.isPickingTranslation());
    // Opening the sheet uses up the request; left set, it would open the picker again on the next
    // appearance.
    EXPECT_FALSE(f.translation.wantsPicker());
    model.languagesSheetDismissed();
    EXPECT_FALSE(model.isPickingLanguages());
    EXPECT_EQ(f.spoken.waiting(), std::nullopt);
}

TEST(ProfileTexts, NamesVersionsAndUpdates) {
    using namespace ProfileTexts;
    // The last name is present but empty, which checks that it is dropped before joining;
    // otherwise the result would be "Ada " with a trailing space.
    identity::AuthUser user{.id = "u", .email = "ada@example.com", .firstName = "Ada", .lastName = QString(), .isGuest = false};
    EXPECT_EQ(displayName(user), "Ada");
    user.firstName.reset();
    EXPECT_EQ(displayName(user), "ada@example.com");
    EXPECT_EQ(displayName(std::nullopt), "Signed in");
    EXPECT_EQ(email(std::nullopt), "");
    EXPECT_EQ(versionLabel(QString("1.4.2")), "Orvelle v1.4.2");
    EXPECT_EQ(versionLabel(std::nullopt), "Orvelle v\u2014");
    // A build with an updater tells how its update is coming; one without names it and where it comes from.
    const updates::UpdateNotice ready{"Update ready", QString("Restart"), updates::UpdateNotice::Weight::quiet, QString("2.0")};
    // It differs from the notice above in its words and in having no action, and the missing
    // action is what turns "ready" into "on its way".
    const updates::UpdateNotice available{"Update available", std::nullopt, updates::UpdateNotice::Weight::quiet, QString("2.0")};
    const updates::UpdateNotice unnamed{"Downloading update", std::nullopt, updates::UpdateNotice::Weight::quiet, std::nullopt};
    EXPECT_EQ(updateLabel(ready, true), "v2.0 ready");
    EXPECT_EQ(updateLabel(available, true), "v2.0 on its way");
    EXPECT_EQ(updateLabel(unnamed, true), "Downloading update");
    EXPECT_EQ(updateLabel(available, false), "v2.0 available where you got Orvelle");
    // Without a version the notice's own words win, whether or not the build can update itself.
    EXPECT_EQ(updateLabel(unnamed, false), "Downloading update");
    EXPECT_EQ(permissionAccessibleName("Microphone", false), "Microphone, Not granted. Opens the desktop's settings.");
}

TEST(PrivacySettingsOpener, StartsTheDesktopsSettingsWithAnArgumentList) {
    QList<QStringList> started;
    // Records program and arguments as one list and reports success, so no real settings window is
    // started.
    const auto launch = [&](const QString& program, const QStringList& arguments) {
        started.append(QStringList{program} + arguments);
        return true;
    };
    // The desktop name may be a colon-separated list; GNOME has to be recognised as one of its
    // parts.
    PrivacySettingsOpener("ubuntu:GNOME", launch).open("Privacy_Accessibility");
    PrivacySettingsOpener("KDE", launch).open("Privacy_Microphone");
    PrivacySettingsOpener("i3", launch).open("Privacy_Microphone");  // unknown desktop: only a log line
    // A known desktop with a pane it has no page for starts nothing either, which is why four
    // calls leave two entries.
    PrivacySettingsOpener("GNOME", launch).open("Privacy_Camera");
    EXPECT_EQ(started, (QList<QStringList>{{"gnome-control-center", "universal-access"}, {"systemsettings", "kcm_pulseaudio"}}));
}

