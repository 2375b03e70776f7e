#pragma once

#include "notch/NotchLook.h"

#include <QObject>

#include <optional>

namespace orvelle::speech { class Microphones; }
namespace orvelle::notch {


// What the strip reads of the dictation controller, and the one thing it writes (a failure back to
// idle). The application shell adapts the controller to it; every getter is cheap and main-thread only.
class NotchDictationSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual NotchPhase phase() const = 0;
    virtual bool isClickStarted() const = 0;
    virtual bool isDelivering() const = 0;
    virtual bool isOptimiseMode() const = 0;  // the current utterance rewrites a selection
    virtual bool hasTranscripts() const = 0;
    virtual bool hasRewritten() const = 0;
    virtual long long discardCount() const = 0;
    virtual bool canUndoRewrite() const = 0;
    virtual bool hasTextToShow() const = 0;
    virtual double level() const = 0;
    virtual bool isAnswerSlow() const = 0;
    virtual speech::Microphones* microphones() const = 0;
    virtual void setPhaseIdle() = 0;

signals:
    // Old and new phase, on every real change.
    void phaseChanged(const orvelle::notch::NotchPhase& before, const orvelle::notch::NotchPhase& after);
    void discardCountChanged(long long count);
    // Any other field the strip reads.
    void changed();
    void levelChanged();
};

}  // namespace orvelle::notch
