#pragma once

#include "input/shortcut/DictationShortcut.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvelle::onboarding {

// Where the dictation under way stands, as the practice steps see it.
enum class PracticePhase { idle, listening, transcribing, failed };

// The dictation controller's live values the practice steps show.
struct PracticeState {
    PracticePhase phase = PracticePhase::idle;
    QString preview;                   // live partial text; empty when none
    QStringList transcripts;           // finished texts, newest first
    std::optional<QString> rewritten;  // latest optimise result
    bool operator==(const PracticeState&) const = default;
};

// What the onboarding practice needs of the dictation controller and the shortcut. The application
// adapts its controller to it; tests drive a fake. Main thread.
class OnboardingDictation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual PracticeState practiceState() const = 0;
    // The push-to-talk shortcut in force.
    virtual input::DictationShortcut shortcut() const = 0;

signals:
    // Any of the practice values changed.
    void changed();
};

}  // namespace orvelle::onboarding
