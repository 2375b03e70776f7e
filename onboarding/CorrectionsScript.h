#pragma once

#include "core/Clock.h"

#include <QObject>

#include <array>
#include <vector>

namespace orvelle::onboarding {

// The vocabulary demo's script: three correction cards going hidden → heard → struck → corrected, one
// after the other, then the source pill in three parts. Each beat waits its delay × 0.72 (nothing with
// reduced motion) and then applies its change; stopping cancels the rest. Main thread.
class CorrectionsScript : public QObject {
    Q_OBJECT
public:
    enum class Stage { hidden, heard, struck, corrected };
    struct Beat {
        double delay;  // seconds, before the 0.72 factor
        int card;      // -1 for the pill
        Stage stage;   // cards
        int pillParts; // pill
    };
    static constexpr double pace = 0.72;

    CorrectionsScript(Clock& clock, QObject* parent = nullptr);

    static std::vector<Beat> beats(int cards);

    const std::array<Stage, 3>& stages() const { return stages_; }
    int pillParts() const { return pillParts_; }

    void start(bool reduceMotion);
    void stop();

signals:
    void changed();

private:
    void play(size_t index);
    void apply(const Beat& beat);

    Clock& clock_;
    std::array<Stage, 3> stages_{Stage::hidden, Stage::hidden, Stage::hidden};
    int pillParts_ = 0;
    std::vector<Beat> script_;
    bool reduceMotion_ = false;
    TimerHandle next_;
};

}  // namespace orvelle::onboarding
