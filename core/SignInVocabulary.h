#pragma once

namespace orvelle {

// What the sign-in screens report and the telemetry sends: one vocabulary for both.
enum class AuthMethod { apple, google, email };
enum class LegalSurface { signIn, account, aiConsent };
enum class TelemetryScreen {
    welcome, emailEntry, codeVerification, intro, permissions, tutorialIntro, shortcutSetup, dictationTutorial,
    optimisationIntro, optimisationTutorial, toneDemo, nameLearning, privacy, connectors, dashboard, dictionary,
    history, account, connectorsAll, historyAll, signIn, keyboardSetup, keyboardDetecting, languages, globeSwitch,
    translate, aiConsent
};

}  // namespace orvelle
