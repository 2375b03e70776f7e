#pragma once

#include "core/Clock.h"
#include "identity/SocialProvider.h"

#include <QString>

#include <optional>

// The rules the sign-in screens apply: plain functions of their inputs, tested as tables.
namespace orvelle::identity::signin {

// Spaces and tabs (the Unicode horizontal white space) removed from both ends; line breaks are kept.
QString trimmedAddress(const QString& email);
// The address may be sent: it holds an "@" that is not its last character, and nothing is running.
bool canSend(const QString& email, bool working);

// The code field keeps decimal digits only, each as its ASCII digit, at most six of them.
QString codeDigits(const QString& typed);
inline constexpr int codeLength = 6;
// "Empty", or the digits separated by single spaces.
QString codeAccessibilityValue(const QString& code);
// "Resend in 0:" and the seconds as two digits.
QString resendCountdownText(int seconds);
inline constexpr int resendSeconds = 30;

// The staging badge beside the wordmark at a size: its text size, side and vertical padding.
struct StagingTagMetrics {
    qreal fontSize;
    qreal sidePadding;
    qreal verticalPadding;
};
StagingTagMetrics stagingTag(qreal size);
inline qreal wordmarkImageWidth(qreal size) { return 4.475 * size; }
inline qreal wordmarkSpacing(qreal size) { return 0.25 * size; }

// A sign-in choice button: busy while the store works on its provider; half opaque while the store works
// on anything else. `button` is none for the e-mail button.
struct ChoiceButtonLook {
    bool busy;
    qreal opacity;
    bool operator==(const ChoiceButtonLook&) const = default;
};
ChoiceButtonLook choiceButtonLook(std::optional<SocialProvider> button, std::optional<SocialProvider> pressed,
                                  bool working);

// What the choice screen's status area shows.
enum class ChoiceStatus { idle, waitingForBrowser, failed };
ChoiceStatus choiceStatus(bool hasFailure, bool working, std::optional<SocialProvider> pressed);

// Which screen the sign-in flow shows, first match wins.
enum class FlowScreen { splash, onboarding, dashboard, code, email, choice };
FlowScreen flowScreen(bool checkingSession, bool hasUser, bool hasOnboarded, bool showingEmail, bool hasPendingCode);

// The hidden backend chooser: the click count after a click at `now`; a pause of more than one second
// starts a new series. Five or more open the chooser.
int backendClickCount(int clicks, std::optional<Instant> lastClick, Instant now);
inline constexpr int backendClicksToOpen = 5;

}  // namespace orvelle::identity::signin
