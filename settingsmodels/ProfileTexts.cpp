/*
 * Turns account, version, update and permission values into the words the profile screen shows,
 * keeping no state between calls. The label functions accept missing values and choose a fallback
 * themselves, so callers can pass optionals on unchecked. The section functions return a fixed
 * title and hint, built anew on each call.
 */
#include "settingsmodels/ProfileTexts.h"

#include <QStringList>

namespace orvelle::settingsmodels::ProfileTexts {

QString displayName(const std::optional<identity::AuthUser>& user) {
    if (!user) return QStringLiteral("Signed in");
    QStringList parts;
    // Testing for empty as well as missing keeps a blank name from leaving a stray space in the
    // joined result.
    for (const auto& part : {user->firstName, user->lastName})
        if (part && !part->isEmpty()) parts.append(*part);
    const QString name = parts.join(u' ');
    // The e-mail is used when neither name has text; a single name is enough to keep it out.
    return name.isEmpty() ? user->email : name;
}

QString email(const std::optional<identity::AuthUser>& user) { return user ? user->email : QString(); }

QString versionLabel(const std::optional<QString>& version) {
    // A version that is present but empty counts as missing, so the label never ends in a bare
    // "v".
    return QStringLiteral("Orvelle v") + (version && !version->isEmpty() ? *version : QStringLiteral("\u2014"));
}

QString updateLabel(const updates::UpdateNotice& update, bool canUpdateItself) {
    // This check comes first because both sentences below read the version, which must not be
    // dereferenced when absent.
    if (!update.version) return update.words;
    if (!canUpdateItself) return u'v' + *update.version + QStringLiteral(" available where you got Orvelle");
    // An action on the notice means the user can act now: version 2.0 with "Restart" gives "v2.0
    // ready", without an action "v2.0 on its way".
    return u'v' + *update.version + (update.action ? QStringLiteral(" ready") : QStringLiteral(" on its way"));
}

QString permissionAccessibleName(const QString& name, bool granted) {
    // State and effect are spoken along with the name, as in "Microphone, Not granted. Opens the
    // desktop's settings."
    return name + QStringLiteral(", ") + (granted ? QStringLiteral("Granted") : QStringLiteral("Not granted")) +
           QStringLiteral(". Opens the desktop's settings.");
}

QString launchAtLoginFailure(const QString& description) {
    // The first sentence ends in a space so that the description can follow directly.
    return QStringLiteral("Your desktop would not change this setting. ") + description;
}

Section personalDetails() {
    return {QStringLiteral("Personal Details"), QStringLiteral("The account this copy of Orvelle is signed in to.")};
}
Section languages() {
    return {QStringLiteral("Languages you speak"),
            QStringLiteral("Orvelle listens for these when you dictate. Other languages still work.")};
}
Section translation() {
    return {QStringLiteral("Translation"),
            QStringLiteral("Speak in any language, and Orvelle writes it in the one you choose. You can also turn it on "
                           "and off in the strip at the top of the screen, next to Tone.")};
}
Section permissions() {
    return {QStringLiteral("Permissions"),
            QStringLiteral("What Orvelle may do on this computer. The first two are granted in the desktop's settings.")};
}
Section shortcut() {
    return {QStringLiteral("Dictation shortcut"),
            QStringLiteral("Hold these keys to speak, in any app. Press them twice to keep talking hands-free, and once "
                           "more to stop. Kept on this computer.")};
}
Section sounds() {
    return {QStringLiteral("Dictation sounds"),
            QStringLiteral("So you know the microphone is open without looking at the screen. Kept on this computer.")};
}
Section microphone() {
    return {QStringLiteral("Microphone"),
            QStringLiteral("Which microphone records. Left alone, Orvelle uses the first one that works \u2014 anything "
                           "you plug in before the built-in microphone. Kept on this computer.")};
}
Section history() {
    return {QStringLiteral("History"), QStringLiteral("Encrypted in your own sync folder. Orvelle cannot read it.")};
}

}  // namespace orvelle::settingsmodels::ProfileTexts
