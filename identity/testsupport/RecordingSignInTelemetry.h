/*
 * Records what the sign-in flow reports and asks of its host, so that tests can compare it
 * afterwards. Telemetry becomes an ordered list of strings, while the host keeps session changes,
 * dashboard counts and the onboarding callback, and hands out simple placeholder widgets.
 */
#pragma once

#include "identity/AuthFlowHost.h"
#include "identity/SignInTelemetry.h"

#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

namespace orvelle::testing {

// Writes each report as one line ("signupStarted google", "codeResent 2", ...).
class RecordingSignInTelemetry final : public identity::SignInTelemetry {
public:
    QStringList events;
    std::optional<AuthMethod> pending;

    static QString name(AuthMethod m) {
        // Any method other than apple and google is written as "email".
        return m == AuthMethod::apple ? "apple" : m == AuthMethod::google ? "google" : "email";
    }
    // Keeps only the latest value and adds no line to events.
    void setPendingSignInMethod(std::optional<AuthMethod> m) override { pending = m; }
    void signupStarted(AuthMethod m) override { events << "signupStarted " + name(m); }
    void codeRequested() override { events << "codeRequested"; }
    void codeResent(int n) override { events << QStringLiteral("codeResent %1").arg(n); }
    // Only the path is kept, so a link ending in /terms gives "legalLinkClicked /terms" whatever
    // its host or surface.
    void legalLinkClicked(const QUrl& url, LegalSurface) override { events << "legalLinkClicked " + url.path(); }
    // Written as the enum's number, so reordering TelemetryScreen changes the expected lines.
    void screenViewed(TelemetryScreen s) override { events << QStringLiteral("screenViewed %1").arg(int(s)); }
    void setupStarted() override { events << "setupStarted"; }
};

// Records the flow's calls; the signed-in screens are plain widgets named by their object names, each
// with one button of that name.
class RecordingFlowHost final : public identity::AuthFlowHost {
public:
    std::vector<bool> sessions;
    int attached = 0;
    int detached = 0;
    std::function<void()> finishOnboarding;

    void setSessionActive(bool on) override { sessions.push_back(on); }
    QWidget* makeOnboarding(std::function<void()> onFinished) override {
        // Kept for the test to call when onboarding should end; a later call replaces it.
        finishOnboarding = std::move(onFinished);
        return screen(QStringLiteral("onboarding"));
    }
    QWidget* makeDashboard() override {
        return screen(QStringLiteral("dashboard"));
    }
    void dashboardAppeared() override { ++attached; }
    void dashboardDisappeared() override { ++detached; }
    // The widget has no parent, so the receiver must take ownership of it.
    static QWidget* screen(const QString& name) {
        auto* w = new QWidget;
        w->setObjectName(name);
        (new QVBoxLayout(w))->addWidget(new QPushButton(name));
        return w;
    }
    ui::TitledSheet makeBackendChooser(std::function<void()>) override {
        auto* w = new QWidget;
        w->setObjectName("backend");
        return {w, QStringLiteral("Backend")};
    }
};

}  // namespace orvelle::testing
