/*
 * Builds the whole profile screen on in-memory settings, a fake sign-in repository and a manual
 * clock, renders it, and follows the spoken-languages sheet from request to close. The screen is
 * given pointers to most of these objects and callbacks that capture locals, so they are declared
 * before it and outlive it. After a change to the model or the translation, rebuildNow() brings
 * the screen up to date before it is read or rendered.
 */
#include "settings/MacProfileScreen.h"

#include "core/UserDefaults.h"
#include "identity/AuthStore.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "settings/MacSpokenLanguages.h"
#include "settings/MacTranslation.h"
#include "settings/PrivacySettingsOpener.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/Screens.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::testing;

TEST(MacProfileScreen, RendersEverySectionAndOpensTheSheetsItIsAskedFor) {
    QTemporaryDir dir;
    InMemoryUserDefaults defaults;
    ManualClock clock;
    // "autostart" is a file, so turning launch at login on fails and shows its problem text.
    QFile blocker(dir.filePath("config/autostart"));
    // The folder has to exist first, since opening a file for writing does not create it.
    QDir().mkpath(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LoginItem loginItem(dir.filePath("config"), QStringLiteral("/usr/bin/orvelle"));
    MacSpokenLanguages spoken(defaults, clock, [] { return QStringList{"en-GB", "de-DE"}; });
    spoken.setPicked({"en", "de", "ja"});
    MacTranslation translation(defaults, clock);
    translation.setLanguages({"en", "fr", "ar"});
    translation.setTarget("fr");
    QList<QStringList> launched;
    // Records the command in place of starting a program, and reports success.
    PrivacySettingsOpener privacy("GNOME", [&](const QString& p, const QStringList& a) {
        launched.append(QStringList{p} + a);
        return true;
    });

    FakeAuthRepository repository;
    AuthStore auth(repository, false, nullptr, {}, clock);
    auth.restore(0);
    // Answers the restore begun on the line above; the signed-in state checked next depends on it.
    repository.restores.answer(std::optional(AuthUser{.id = "u1", .email = "ada@example.com", .firstName = "Ada",
                                                      .lastName = "Lovelace", .isGuest = false}));
    ASSERT_EQ(auth.state().kind, AuthStore::State::Kind::signedIn);

    MacProfileScreen::Inputs in;
    in.auth = &auth;
    in.services.defaults = &defaults;
    in.services.loginItem = &loginItem;
    in.services.spokenLanguages = &spoken;
    in.services.translation = &translation;
    in.services.accessibilityGranted = [] { return true; };
    in.privacy = &privacy;
    in.shortcutName = [] { return QStringLiteral("fn and Control"); };
    in.update = MacUpdateNotice{"Update ready", QString("Restart"), MacUpdateNotice::Weight::quiet, QString("2.1.0")};
    int restarts = 0;
    in.onRestartForUpdate = [&] { ++restarts; };
    in.version = "2.0.3";
    int spokenSheets = 0;
    std::function<void()> closeSpoken;
    in.presentSpokenLanguages = [&](std::function<void()> onClose) {
        ++spokenSheets;
        // Kept so that the test can close the sheet later, as its presenter would.
        closeSpoken = std::move(onClose);
    };

    MacProfileScreen screen(std::move(in), clock);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.resize(900, 1900);
    screen.show();
    screen.model().applyLaunchAtLogin(true);
    // Rebuilds at once, so the titles and the picture below show the state after the failed
    // change.
    screen.rebuildNow();
    EXPECT_EQ(screen.sectionTitles(), (QStringList{"Personal Details", "Languages you speak", "Translation", "Permissions",
                                                   "Dictation shortcut", "Dictation sounds", "History"}));
    EXPECT_TRUE(screen.model().accessibilityGranted());
    const QImage image = renderAndSave(screen, "profile-screen");
    EXPECT_TRUE(near(pixelAt(image, {450, 3}), Qt::white));

    screen.model().editSpokenLanguages();
    // The request to present may arrive after the call has returned, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return spokenSheets == 1; }));
    closeSpoken();
    // Calling onClose is enough to end the model's picking state; no real sheet is involved.
    EXPECT_FALSE(screen.model().isPickingLanguages());

    translation.setOn(true);
    screen.rebuildNow();
    renderAndSave(screen, "profile-screen-translation-on");
}
