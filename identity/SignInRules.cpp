/*
 * Works out what the sign-in screens accept and show from the arguments alone. Nothing is stored
 * here, so a caller keeps such state as the click count and the time of the last click and passes
 * it back in. The address and code filters go through whole code points, so a character held in
 * two QChars is judged once. canSend judges the trimmed address but returns only a verdict; the
 * caller's text stays untrimmed.
 */
#include "identity/SignInRules.h"

#include <QChar>
#include <QStringList>

namespace orvelle::identity::signin {

namespace {

// TAB and the space separators (Zs).
bool isHorizontalSpace(char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; }

}  // namespace

QString trimmedAddress(const QString& email) {
    const auto scalars = email.toUcs4();
    // In a text of blanks alone begin runs up to end, the second loop does nothing and the result
    // is empty.
    qsizetype begin = 0, end = scalars.size();
    while (begin < end && isHorizontalSpace(scalars[begin])) ++begin;
    while (end > begin && isHorizontalSpace(scalars[end - 1])) --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + begin, end - begin);
}

bool canSend(const QString& email, bool working) {
    const QString address = trimmedAddress(email);
    return !working && address.contains(u'@') && !address.endsWith(u'@');
}

QString codeDigits(const QString& typed) {
    QString digits;
    for (char32_t c : typed.toUcs4()) {
        // Counts digits kept, not characters read, so separators use up no room.
        if (digits.size() == codeLength) break;
        // Only decimal digits reach the service, as ASCII: "٣" and "５" count as 3 and 5, "½" not at all.
        if (QChar::category(c) != QChar::Number_DecimalDigit) continue;
        const int value = QChar::digitValue(c);
        if (value >= 0 && value <= 9) digits += QChar(u'0' + value);
    }
    return digits;
}

QString codeAccessibilityValue(const QString& code) {
    if (code.isEmpty()) return QStringLiteral("Empty");
    QStringList parts;
    for (QChar c : code) parts << QString(c);
    return parts.join(u' ');
}

QString resendCountdownText(int seconds) {
    return QStringLiteral("Resend in 0:") + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
}

StagingTagMetrics stagingTag(qreal size) {
    // Each floor gives way at its own size: the text grows above 30, the side padding above 31.25.
    return {std::max(0.3 * size, 9.0), std::max(0.16 * size, 5.0), std::max(0.06 * size, 2.0)};
}

ChoiceButtonLook choiceButtonLook(std::optional<SocialProvider> button, std::optional<SocialProvider> pressed,
                                  bool working) {
    // Two empty optionals compare equal: without the first test the e-mail button would turn busy
    // whenever work runs with no provider pressed.
    const bool mine = button && pressed == button;
    return {working && mine, working && !mine ? 0.5 : 1.0};
}

ChoiceStatus choiceStatus(bool hasFailure, bool working, std::optional<SocialProvider> pressed) {
    if (hasFailure) return ChoiceStatus::failed;
    if (working && pressed) return ChoiceStatus::waitingForBrowser;
    return ChoiceStatus::idle;
}

FlowScreen flowScreen(bool checkingSession, bool hasUser, bool hasOnboarded, bool showingEmail, bool hasPendingCode) {
    if (checkingSession) return FlowScreen::splash;
    if (hasUser) return hasOnboarded ? FlowScreen::dashboard : FlowScreen::onboarding;
    // Comes before the pending code, so a code still waiting does not hold the user on the code
    // page.
    if (!showingEmail) return FlowScreen::choice;
    return hasPendingCode ? FlowScreen::code : FlowScreen::email;
}

int backendClickCount(int clicks, std::optional<Instant> lastClick, Instant now) {
    // The empty check must come first, since the subtraction reads lastClick.
    if (!lastClick || now - *lastClick > std::chrono::seconds(1)) return 1;
    return clicks + 1;
}

}  // namespace orvelle::identity::signin
