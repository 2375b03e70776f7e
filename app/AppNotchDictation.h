#pragma once

#include "notch/NotchDictationSource.h"

namespace orvelle::dictation { class Dictation; struct DictationPhase; }
namespace orvelle::app {


// The dictation controller as the strip reads it: its phase in the strip's terms, the flags, and the
// controller's change signals folded into the strip's four.
class AppNotchDictation final : public notch::NotchDictationSource {
    Q_OBJECT
public:
    AppNotchDictation(dictation::Dictation& controller, speech::Microphones& microphones, QObject* parent = nullptr);

    static notch::NotchPhase toNotch(const dictation::DictationPhase& phase);

    notch::NotchPhase phase() const override;
    bool isClickStarted() const override;
    bool isDelivering() const override;
    bool isOptimiseMode() const override;
    bool hasTranscripts() const override;
    bool hasRewritten() const override;
    long long discardCount() const override;
    bool canUndoRewrite() const override;
    bool hasTextToShow() const override;
    double level() const override;
    bool isAnswerSlow() const override;
    speech::Microphones* microphones() const override { return &microphones_; }
    void setPhaseIdle() override;

private:
    dictation::Dictation& controller_;
    speech::Microphones& microphones_;
    notch::NotchPhase last_;
};

}  // namespace orvelle::app
