/*
 * Translates between the application's terms and the fixed words that telemetry uses: onboarding
 * positions, tone and connector keys, error codes and application identifiers. Free text from
 * outside is normalised before it is matched, and connectors and applications that match nothing
 * fall back to "other". The functions share no mutable state; the lookup tables are built on first
 * use and then only read.
 */
#include "core/TelemetryVocabulary.h"

#include "core/Text.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <limits>

namespace orvelle {

// Returns a step counted from 1, or nothing for a screen outside the onboarding order of that
// platform. The dashboard counts as the final step on both.
std::optional<int> stepIndex(TelemetryScreen screen, TelemetryPlatform platform) {
    using S = TelemetryScreen;
    // The phone order differs from the declaration order, so it needs a table: permissions is step
    // 8 here but step 5 on the desktop.
    if (platform == TelemetryPlatform::ios) {
        // The phone onboarding order; 18 is given to no screen.
        static const std::array<std::pair<S, int>, 18> phone = {{
            {S::welcome, 1}, {S::signIn, 2}, {S::intro, 3}, {S::keyboardSetup, 4}, {S::keyboardDetecting, 5},
            {S::aiConsent, 6}, {S::languages, 7}, {S::permissions, 8}, {S::globeSwitch, 9},
            {S::dictationTutorial, 10}, {S::optimisationIntro, 11}, {S::optimisationTutorial, 12},
            {S::toneDemo, 13}, {S::translate, 14}, {S::nameLearning, 15}, {S::privacy, 16}, {S::connectors, 17},
            {S::dashboard, 19},
        }};
        for (const auto& [s, step] : phone)
            if (s == screen) return step;
        return std::nullopt;
    }
    // The desktop order is the declaration order from welcome through connectors; 15 is given to no screen.
    const int index = static_cast<int>(screen);
    // Depends on the enumerator values: a screen declared before connectors shifts the desktop
    // step of every screen after it. Permissions has index 4 and so gives 5.
    if (index <= static_cast<int>(S::connectors)) return index + 1;
    if (screen == S::dashboard) return 16;
    return std::nullopt;
}

// Surrounding space and letter case are removed first, so only the spelling has to match.
std::optional<ToneKey> toneKey(const QString& name) {
    return fromString<ToneKey>(text::lowercased(text::trimmed(name)));
}

// Accepts differing spellings by keeping letters only: "Google-Drive" and "google_drive" both
// become "googledrive". The remaining text must match completely, so a longer name that merely
// contains a known one gives other, as does an empty name.
ConnectorKey connectorKey(const QString& provider) {
    QString letters;
    const QString lower = text::lowercased(provider);
    // Goes by code points, since a letter outside the basic plane takes two QChars and neither
    // half counts as a letter.
    for (char32_t c : lower.toUcs4())
        if (QChar::isLetter(c)) letters.append(QString::fromUcs4(&c, 1));
    if (letters == u"gmail" || letters == u"googlemail") return ConnectorKey::gmail;
    if (letters == u"googlecalendar" || letters == u"calendar" || letters == u"gcal") return ConnectorKey::googleCalendar;
    if (letters == u"googledrive" || letters == u"drive" || letters == u"gdrive") return ConnectorKey::googleDrive;
    if (letters == u"slack") return ConnectorKey::slack;
    return ConnectorKey::other;
}

// The number is used by two kinds only: http with 404 gives "http_404", and seconds with 3 gives
// "3s".
QString ErrorCode::wireValue() const {
    switch (kind_) {
    case Kind::http: return QStringLiteral("http_") + QString::number(number_);
    case Kind::seconds: return QString::number(number_) + u's';
    case Kind::network: return QStringLiteral("network");
    case Kind::timeout: return QStringLiteral("timeout");
    case Kind::notConnected: return QStringLiteral("not_connected");
    case Kind::other: break;
    }
    return QStringLiteral("other");
}

// A second spelling that must not be mixed with the wire value: 404 gives "http(404)" here, and
// notConnected has no underscore.
QString ErrorCode::keyText() const {
    switch (kind_) {
    case Kind::http: return QStringLiteral("http(%1)").arg(number_);
    case Kind::seconds: return QStringLiteral("seconds(%1)").arg(number_);
    case Kind::network: return QStringLiteral("network");
    case Kind::timeout: return QStringLiteral("timeout");
    case Kind::notConnected: return QStringLiteral("notConnected");
    case Kind::other: break;
    }
    return QStringLiteral("other");
}

// Tries the names in the given order and returns the first that is known, so an unknown instance
// name does not hide a known class name.
TargetApp TargetApp::fromWindowClass(const QStringList& names) {
    // Window classes (instance and class of WM_CLASS) and desktop-file ids, lower-cased, of the known
    // applications that run on this desktop; the others have no counterpart here.
    static const QHash<QString, QString> known = [] {
        struct App {
            QString bundleID;
            QStringList classes;
        };
        const App apps[] = {
            {"com.tinyspeck.slackmacgap", {"slack", "com.slack.slack"}},
            {"net.whatsapp.WhatsApp", {"whatsapp", "whatsapp-for-linux", "com.github.eneshecan.whatsappforlinux"}},
            {"ru.keepcoder.Telegram", {"telegram-desktop", "telegramdesktop", "org.telegram.desktop"}},
            {"com.hnc.Discord", {"discord", "com.discordapp.discord"}},
            {"com.microsoft.teams2", {"teams-for-linux", "com.github.ismaelmartinez.teams_for_linux"}},
            {"com.microsoft.teams", {"microsoft teams - preview", "teams"}},
            {"us.zoom.xos", {"zoom", "us.zoom.zoom"}},
            {"com.google.Chrome", {"google-chrome", "com.google.chrome"}},
            {"org.mozilla.firefox", {"firefox", "firefox-esr", "org.mozilla.firefox"}},
            {"com.microsoft.edgemac", {"microsoft-edge", "com.microsoft.edge"}},
            {"com.brave.Browser", {"brave-browser", "com.brave.browser"}},
            {"md.obsidian", {"obsidian", "md.obsidian.obsidian"}},
            {"com.microsoft.VSCode", {"code", "code-oss", "com.visualstudio.code"}},
            {"com.todesktop.230313mzl4w4u92", {"cursor"}},
            {"dev.warp.Warp-Stable", {"dev.warp.warp", "warp-terminal"}},
        };
        // Inverts the table into one entry per class. A class listed under two applications would
        // keep the later one.
        QHash<QString, QString> map;
        for (const App& app : apps)
            for (const QString& c : app.classes) map.insert(c, app.bundleID);
        return map;
    }();
    // Only the incoming name is lower-cased, so a table entry with a capital letter would never be
    // found.
    for (const QString& name : names)
        if (auto it = known.constFind(text::lowercased(name)); it != known.constEnd()) return {*it};
    // Also reached with an empty list; the unknown class name itself is not passed on.
    return {QStringLiteral("other")};
}


}  // namespace orvelle
