/*
 * Watches the microphone while the user dictates and reacts when it fails, falls silent or
 * disappears. One coroutine, monitorCapture, looks at the engine about every 30 ms, publishes the
 * level and then rebuilds the engine, moves to another device, ends the utterance or sleeps. The
 * checks share the timers wake_, silence_ and deadAir_ and the record of the current and tried
 * devices, so code that restarts or swaps the source must also re-arm the timers that depend on
 * it. Rebuilding and moving suspend the coroutine, and the controller may be destroyed meanwhile,
 * so self is tested before members are used again.
 */
#include "dictation/Dictation.h"

#include "core/Coroutine.h"
#include "dictation/DictationLog.h"
#include "core/UserDefaults.h"
#include "speech/audio/InputDeviceOrder.h"

#include <algorithm>

namespace orvelle::dictation {

namespace {
// Deadlines are tested once per look, so one can be noticed about a tick late.
constexpr auto kTick = std::chrono::milliseconds(30);
// Failed revivals count too, because revivals_ goes up before the attempt.
constexpr int kMaxRevivals = 4;
}  // namespace

// Seconds a device may take to deliver its first sound. An unknown device gets the shorter limit.
// logStartupTime prints the same limits as 2500 and 400 ms, so change them together.
double Dictation::wakeDeadlineFor(const std::optional<speech::AudioInputDevice>& device) const {
    return device && device->isWireless ? 2.5 : 0.4;
}

double Dictation::deadAirGraceFor(const std::optional<speech::AudioInputDevice>& device) const {
    return device && device->isWireless ? 8.0 : 4.0;
}

// For a rebuild that keeps the device. silence_ is left alone, so rebuilding does not postpone
// giving up on an utterance in which nothing was heard.
void Dictation::rearmSameMicrophone() {
    wake_.start(clock_.now(), wakeDeadlineFor(capturingOn_));
    deadAir_.grace = deadAirGraceFor(capturingOn_);
    deadAir_.silentSince.reset();
}

// Turns the engine's completion callback into something to await; an empty result means success.
// The shared pointer is held by value, so the engine outlives the suspension even if engine_ is
// reset.
QCoro::Task<MaybeError> Dictation::rebuildEngine(std::shared_ptr<CaptureEnginePort> engine) {
    co::Callback<MaybeError> call([engine](Done<MaybeError> done) { engine->rebuildAfterDeviceChange(std::move(done)); });
    MaybeError error = co_await call;
    co_return error;
}

QCoro::Task<MaybeError> Dictation::moveEngine(std::shared_ptr<CaptureEnginePort> engine, speech::AudioInputDevice device) {
    co::Callback<MaybeError> call(
        [engine, device](Done<MaybeError> done) { engine->moveToDevice(device, std::move(done)); });
    MaybeError error = co_await call;
    co_return error;
}

// The order of the checks matters: a failed or unopened microphone is handled before any buffer
// timing is read, and repairs come before the checks that end the utterance. After a successful
// repair the loop starts over, since the readings taken earlier belong to the old capture.
QCoro::Task<> Dictation::monitorCapture(TaskToken token) {
    QPointer<Dictation> self(this);
    Clock& clock = clock_;
    for (;;) {
        if (token.cancelled()) co_return;
        if (!self) co_return;
        // The level is cleared on the way out, or the last loud value would stay on display.
        if (!phase_.is(DictationPhase::Kind::listening) || !engine_) {
            setLevel(0);
            co_return;
        }
        auto engine = engine_;
        const Instant now = clock.now();
        if (const MaybeError failure = engine->startFailure()) {
            // The utterance's audio could not be opened and is not tried again: waiting would only hide it.
            microphoneNotOpened(QStringLiteral("could not open the microphone — ") + *failure);
            co_return;
        }
        if (!engine->isRunning()) {
            if (!checkMicrophoneOpening(now)) co_return;
            co_await token.sleep(clock, kTick);
            continue;
        }

        // Two and a half buffers, but at least 0.25 s: buffers of 0.2 s give 0.5 s, buffers of
        // 0.02 s would give 0.05 s and are raised to 0.25 s.
        const double stale = std::max(2.5 * engine->bufferDuration().value_or(0), 0.25);
        // Empty until a first buffer has arrived. The level is then published as it is, and the
        // stall test below sees a gap of 0.
        const auto gap = engine->secondsSinceLastBuffer();
        setLevel(gap && *gap > stale ? 0.0 : engine->normalizedLevel());

        const int refusals = engine->conversionFailures();
        if (refusals > 3 && !rebuiltForFormat_) {
            // Set before the attempt, so a failed rebuild is not repeated at the next look.
            rebuiltForFormat_ = true;
            ORV_LOG(dictation) << "MIC: audio is arriving that this capture cannot read (" << refusals
                               << " refused) — rebuilding";
            const MaybeError error = co_await rebuildEngine(engine);
            if (!self) co_return;
            if (!error) {
                lastDeviceChangeAt_ = clock.now();
                rearmSameMicrophone();
                continue;
            }
            ORV_LOG_ERROR(dictation) << "could not rebuild: " << *error;
        }

        // With the stale limits 0.5 s and 0.25 s this gives 1.0 s and 0.6 s, so the level drops to
        // zero before a revival is tried.
        const double stall = std::max(2 * stale, 0.6);
        const double sinceBuffer = gap.value_or(0);
        // A restarted capture needs time to deliver; without this pause the old gap could trigger
        // another rebuild at once.
        const bool quietSinceChange =
            !lastDeviceChangeAt_ || toSeconds(clock.now() - *lastDeviceChangeAt_) > 0.75;
        // A vanished device is left to the move further down, since rebuilding on it cannot help.
        // Once the revivals are used up, the silence and dead-air checks still run.
        if (sinceBuffer > stall && quietSinceChange && !isCapturingDeviceGone() && revivals_ < kMaxRevivals) {
            ++revivals_;
            const QString reason = engine->hardwareRateChanged()
                                       ? QStringLiteral("nothing is arriving and the microphone changed speed")
                                       : QStringLiteral("nothing is arriving");
            ORV_LOG(dictation) << "MIC: " << reason << " and the device is still here — reviving (" << revivals_
                               << " of " << kMaxRevivals << ")";
            const MaybeError error = co_await rebuildEngine(engine);
            if (!self) co_return;
            if (!error) {
                lastDeviceChangeAt_ = clock.now();
                rearmSameMicrophone();
                loggedStartupTime_ = false;
                continue;
            }
            ORV_LOG_ERROR(dictation) << "MIC: could not revive the capture — " << *error;
        }

        if (!loggedStartupTime_ && wake_.timeToFirstSound) logStartupTime();

        // The clock is read again here because a failed rebuild above may have taken time since
        // now was set.
        if (wake_.check(clock.now(), level_)) {
            const bool moved = co_await stepOverSilentMicrophone();
            if (!self) co_return;
            if (moved) continue;
        }

        // check stands first so that it runs at each look that gets here, even after something was
        // heard.
        if (silence_.check(clock.now(), level_) && !silence_.heardAnything) {
            giveUpOnSilence();
            co_return;
        }

        const bool gone = isCapturingDeviceGone();
        if (gone && !loggedDeviceGone_) logDeviceGone();
        if (gone) {
            const auto changed = ports_.audio->microphonesChangedAt();
            // Waits until the device list has been unchanged for 0.35 s, so the choice is not made
            // from a half-updated list. With no recorded change it moves at once.
            if (!changed || toSeconds(clock.now() - *changed) >= 0.35) {
                co_await moveMicrophoneMidUtterance();
                // The move reports no result; the tests at the top of the loop notice if it ended
                // the utterance, dropped the engine or outlived the controller.
                continue;
            }
        }

        if (deadAir_.check(clock.now(), level_)) {
            ORV_LOG(dictation) << "MIC: the sound stopped after speech — ending and delivering what was captured";
            endUtterance(std::nullopt);
            setNoticeAfterDelivery(QStringLiteral("Are you still speaking?"));
            co_return;
        }

        co_await token.sleep(clock, kTick);
    }
}

// While the microphone has not opened yet: gives up after ten seconds (false), otherwise restarts the graces,
// which count from the moment it really opens.
bool Dictation::checkMicrophoneOpening(Instant now) {
    setLevel(0);
    // Stamped once and kept, since moving it at each look would put off the ten-second limit
    // forever.
    if (!captureOpenedAt_) captureOpenedAt_ = now;
    const double open = toSeconds(now - *captureOpenedAt_);
    if (open >= 10) {
        microphoneNotOpened(
            QStringLiteral("the microphone never opened — %1s after the key went down").arg(static_cast<long long>(open)));
        return false;
    }
    const double wakeDeadline = wakeDeadlineFor(capturingOn_);
    wake_.start(now, wakeDeadline);
    // The extra 1.6 s lets the wake deadline pass first, leaving time to try another device: 2.0 s
    // in total for a wired one, 4.1 s for a wireless one.
    silence_.grace = wakeDeadline + 1.6;
    silence_.openedAt = now;
    silence_.heardAnything = false;
    deadAir_.grace = deadAirGraceFor(capturingOn_);
    deadAir_.silentSince.reset();
    return true;
}

void Dictation::microphoneNotOpened(const QString& why) {
    ORV_LOG_ERROR(dictation) << "MIC: " << why;
    reportFailure(QStringLiteral("Could not open your microphone"), DictationErrorCode::noAudio);
    teardownCapture(true);
}

// Requires wake_.timeToFirstSound to be set, as it is dereferenced here; the caller tests it.
void Dictation::logStartupTime() {
    loggedStartupTime_ = true;
    const bool wireless = capturingOn_ && capturingOn_->isWireless;
    ORV_LOG(dictation) << "MIC WAKE: " << (capturingOn_ ? capturingOn_->name : QStringLiteral("microphone"))
                       << " delivered sound after " << static_cast<long long>(*wake_.timeToFirstSound * 1000)
                       << " ms, allowed " << (wireless ? 2500 : 400) << " ms";
}

void Dictation::giveUpOnSilence() {
    ORV_LOG(dictation) << "MIC: nothing was ever heard — giving up after " << triedDevices_.size()
                       << " device(s)";
    reportFailure(triedDevices_.size() < 2 ? QStringLiteral("Is your microphone muted?")
                                           : QStringLiteral("No microphone is picking up sound"),
                  DictationErrorCode::noAudio);
    teardownCapture(true);
}

void Dictation::logDeviceGone() {
    // The loop comes back each tick while the list settles, and this keeps the message to one
    // line.
    loggedDeviceGone_ = true;
    QStringList names;
    for (const auto& d : ports_.audio->ranked()) names << d.name;
    ORV_LOG(dictation) << "MIC: the device in use has gone — " << (capturingOn_ ? capturingOn_->name : QString())
                       << "; now available: " << names.join(QStringLiteral(" | "));
}

// A device that is unknown or has no uid cannot be looked up, so it counts as present and may
// still be revived.
bool Dictation::isCapturingDeviceGone() const {
    if (!capturingOn_ || capturingOn_->uid.isEmpty()) return false;
    const auto ranked = ports_.audio->ranked();
    return std::none_of(ranked.begin(), ranked.end(), [&](const speech::AudioInputDevice& d) { return d.uid == capturingOn_->uid; });
}

// Moves to the first untried device in ranked order and returns true if the engine accepted it. On
// false the old device stays in use and silence_ keeps running towards giving up.
QCoro::Task<bool> Dictation::stepOverSilentMicrophone() {
    if (triedDevices_.size() > 2) {
        ORV_LOG(dictation) << "tried " << triedDevices_.size() << " microphones, all silent";
        co_return false;
    }
    auto engine = engine_;
    if (!engine) co_return false;
    std::optional<speech::AudioInputDevice> candidate;
    for (const auto& d : ports_.audio->ranked()) {
        if (!triedDevices_.contains(d.uid)) {
            candidate = d;
            break;
        }
    }
    if (!candidate) co_return false;
    QPointer<Dictation> self(this);
    ORV_LOG(dictation) << "MIC: trying " << candidate->name;
    const speech::AudioInputDevice device = *candidate;
    const MaybeError error = co_await moveEngine(engine, device);
    if (!self) co_return false;
    if (error) {
        ORV_LOG_ERROR(dictation) << "could not step over to " << device.name;
        co_return false;
    }
    // The records change after the engine has accepted the device. A refused one is therefore not
    // marked as tried and can be chosen again.
    capturingOn_ = device;
    const Instant now = clock_.now();
    lastDeviceChangeAt_ = now;
    triedDevices_.insert(device.uid);
    const double wakeDeadline = wakeDeadlineFor(capturingOn_);
    wake_.start(now, wakeDeadline);
    deadAir_.grace = deadAirGraceFor(capturingOn_);
    deadAir_.silentSince.reset();
    // The new device gets a full silence window of its own, unless speech was already heard in
    // this utterance.
    if (!silence_.heardAnything) {
        silence_.grace = wakeDeadline + 1.6;
        silence_.openedAt = now;
        silence_.heardAnything = false;
    }
    loggedStartupTime_ = false;
    ORV_LOG(dictation) << "MIC: stepped over a silent microphone, now on " << device.name;
    co_return true;
}

// Replaces a vanished device, trying candidates until one accepts, with recently working ones put
// forward. Unlike stepOverSilentMicrophone it marks refused devices as tried and has no limit of
// three.
QCoro::Task<> Dictation::moveMicrophoneMidUtterance() {
    auto engine = engine_;
    if (!engine) co_return;
    QPointer<Dictation> self(this);
    const QStringList lastWorking = defaults_.stringList(QStringLiteral("microphoneLastWorking")).value_or(QStringList());
    const auto candidates = speech::InputDeviceOrder::reordered(ports_.audio->listed(), lastWorking);
    for (const speech::AudioInputDevice& device : candidates) {
        if (triedDevices_.contains(device.uid)) continue;
        const MaybeError error = co_await moveEngine(engine, device);
        if (!self) co_return;
        if (!error) {
            capturingOn_ = device;
            lastDeviceChangeAt_ = clock_.now();
            triedDevices_.insert(device.uid);
            wake_.start(clock_.now(), wakeDeadlineFor(capturingOn_));
            deadAir_.grace = deadAirGraceFor(capturingOn_);
            deadAir_.silentSince.reset();
            loggedStartupTime_ = false;
            ORV_LOG(dictation) << "MIC: moved to " << device.name << " mid-utterance";
            co_return;
        }
        triedDevices_.insert(device.uid);
        ORV_LOG_ERROR(dictation) << "MIC: " << device.name << " refused — " << *error;
    }
    ORV_LOG_ERROR(dictation) << "the microphone went and nothing would take over";
    const QString text = QStringLiteral("No microphone left to listen with");
    // Speech already captured is worth delivering, so the utterance ends normally with a notice;
    // otherwise there is nothing to deliver and it fails.
    if (silence_.heardAnything) {
        endUtterance(std::nullopt);
        setNoticeAfterDelivery(text);
    } else {
        reportFailure(text, DictationErrorCode::noAudio);
        teardownCapture(true);
    }
}

}  // namespace orvelle::dictation
