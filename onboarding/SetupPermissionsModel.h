#pragma once

#include "core/Clock.h"
#include "onboarding/SystemPermissions.h"

#include <QObject>
#include <QString>

namespace orvelle::telemetry { class PermissionTelemetry; }
namespace orvelle::onboarding {


// The permissions step: refreshes both grants when shown and every 0.6 s, works out the stage of each
// card, asks for a grant, and enables Continue only once both are on. Main thread.
class SetupPermissionsModel : public QObject {
    Q_OBJECT
public:
    enum class Stage { waiting, asking, granted };
    static constexpr auto refreshInterval = std::chrono::milliseconds(600);

    // What the step tells telemetry; the application passes PermissionTelemetry's calls.
    struct Reporting {
        std::function<void(bool microphone)> viewed;                   // microphone or accessibility
        std::function<void(bool mic, bool accessibility)> observe;
        std::function<void()> forgetObservation;
        std::function<void()> microphoneDenied;
        static Reporting of(telemetry::PermissionTelemetry& telemetry);
    };

    SetupPermissionsModel(SystemPermissions& system, Reporting reporting, Clock& clock, QObject* parent = nullptr);
    ~SetupPermissionsModel() override;

    bool micGranted() const { return micGranted_; }
    bool accessibilityGranted() const { return accessibilityGranted_; }
    Stage microphoneStage() const { return micGranted_ ? Stage::granted : Stage::asking; }
    Stage accessibilityStage() const;
    bool canContinue() const { return micGranted_ && accessibilityGranted_; }
    // Whether the microphone is switched off by the system (the card then opens the settings).
    bool microphoneSwitchedOff() const;
    QString microphoneDescription() const;
    QString microphoneButton() const;

    // The step came on screen / left it.
    void shown();
    void hidden();
    void refresh();
    void askMicrophone();
    void askAccessibility();

    static inline const QString accessibilityDescription =
        QStringLiteral("Allows the app to insert spoken words into any text field across your device.");

signals:
    void changed();

private:
    SystemPermissions& system_;
    Reporting reporting_;
    Clock& clock_;
    TimerHandle ticks_;
    bool micGranted_ = false;
    bool accessibilityGranted_ = false;
};

}  // namespace orvelle::onboarding
