#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvelle::updates {

// What the dictation side reports to the update code.
struct DictationActivity {
    bool isDictating = false;
    std::optional<QDateTime> lastFinished;

    static DictationActivity idle() { return {}; }
    bool operator==(const DictationActivity&) const = default;
};

enum class UpdateCheckKind { userInitiated, scheduled };

// Why an update action may not happen now.
class UpdateRefusal {
public:
    static UpdateRefusal coolingOff(double remaining) { return UpdateRefusal(remaining); }
    static UpdateRefusal dictationInProgress() { return UpdateRefusal(std::nullopt); }

    bool isCoolingOff() const { return remaining_.has_value(); }
    // Seconds still to wait; 0 for dictationInProgress.
    double remaining() const { return remaining_.value_or(0); }

    bool operator==(const UpdateRefusal&) const = default;

private:
    explicit UpdateRefusal(std::optional<double> remaining) : remaining_(remaining) {}
    std::optional<double> remaining_;
};

// "coolingOff(1000s)" or "dictationInProgress".
QString toString(const UpdateRefusal& refusal);

// The quiet-time rule before a relaunch that installs an update.
struct UpdatePolicy {
    double cooldown = 1200;

    // Absent: the action may go ahead.
    std::optional<UpdateRefusal> refusal(UpdateCheckKind kind, const DictationActivity& activity,
                                         const QDateTime& now) const;
    // Never refuses an action the user asked for, not even during a dictation.
    std::optional<UpdateRefusal> scheduledOnlyRefusal(UpdateCheckKind kind, const DictationActivity& activity,
                                                      const QDateTime& now) const;

    bool operator==(const UpdatePolicy&) const = default;

private:
    std::optional<UpdateRefusal> coolingOff(const DictationActivity& activity, const QDateTime& now) const;
};

}  // namespace orvelle::updates
