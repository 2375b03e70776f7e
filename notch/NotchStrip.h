#pragma once

#include "core/Clock.h"
#include "notch/NotchGeometry.h"
#include "notch/NotchHitRegion.h"
#include "notch/NotchLook.h"
#include "notch/NotchPillStripValues.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::settingsmodels { class Translation; }
namespace orvelle::services { class PreferencesModel; }
namespace orvelle::ui { class TextMeasurer; }
namespace orvelle { class UserDefaults; }
namespace orvelle::notch {

class NotchDictationSource;
class NotchInputMonitor;
class NotchMonitorHandle;

// The strip's state: its look, derived from the dictation, the panel's notices and counters, the
// translation settings and its own timers (a failure shows 5 s, the copied notice 5 s, an unattended
// strip folds after 10 s, a completion holds 1.4 s, a notice 5 s, the transcribing look at least 0.4 s).
// Lives as long as the panel; the panel hands it a fresh root on every layout.
class NotchStrip : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // What the panel sets on every layout.
    struct Root {
        qreal container = 278;
        qreal cutoutWidth = 0;
        qreal cutoutHeight = 0;
        bool isToneMenuOpen = false;
        bool isPointerOver = false;
        bool hasSelection = false;
        std::optional<QString> learnedNotice;
        int learnedToken = 0;
        bool isCopiedNotice = false;
        bool copiedIntoTerminal = false;  // the copied notice names a terminal's paste keys
        int dismissToken = 0;
        int collapseToken = 0;
        int expandToken = 0;
        bool isOptimiseLesson = false;
        Action onUndoLearned, onLearnedDone, onCopiedDone, onToneMenu, onToneMenuDismiss;
        std::function<void(const NotchHitRegions&)> onHitRegions;
        Action onMic, onOptimise, onUndo, onComplete, onDiscard;
        std::function<void(const QString&, const std::optional<QString>&)> onToneSelected;
    };

    struct Services {
        Clock& clock;
        UserDefaults& defaults;
        NotchDictationSource& dictation;
        const ui::TextMeasurer& measurer;
        settingsmodels::Translation* translation = nullptr;
        settingsmodels::SpokenLanguages* spokenLanguages = nullptr;
        services::PreferencesModel* settings = nullptr;
        NotchInputMonitor* monitor = nullptr;  // for the click that closes the microphone menu
    };

    explicit NotchStrip(Services services, QObject* parent = nullptr);
    ~NotchStrip() override;

    void setRoot(Root root);
    const Root& root() const { return root_; }
    // Shown and withdrawn: the second timer runs only while the strip is on screen.
    void appear();
    void disappear();
    bool isAppeared() const { return appeared_; }

    NotchState state() const { return look_; }
    NotchGeometry geometry() const;
    NotchGeometry geometryFor(NotchState look) const;
    NotchPillStripValues values() const;
    NotchHitRegions hitRegions() const;
    // What the geometry of a look is computed from, as the strip sees it now.
    NotchGeometry::Inputs geometryInputs(NotchState look) const;

    bool isMicMenuOpen() const { return isMicMenuOpen_; }
    void setMicMenuOpen(bool open);
    void toggleMicMenu();             // the microphone chip
    void pickMic(const speech::AudioInputDevice& device);

    // The strip's own state, for the views and tests.
    bool hasCollapsed() const { return hasCollapsed_; }
    bool hasReportedCompletion() const { return hasReportedCompletion_; }
    bool holdingBeat() const { return holdingBeat_; }
    bool selectionShown() const { return selectionShown_; }
    bool lastWasOptimise() const { return lastWasOptimise_; }
    double idleSeconds() const { return idleSeconds_; }
    // Whether the one-second tick runs; it sleeps while it could change nothing.
    bool isTicking() const { return tick_.active(); }
    NotchVoice& voice() { return *voice_; }

signals:
    void changed();
    void stateChanged(orvelle::notch::NotchState state);

private:
    NotchLook lookInputs() const;
    bool onboarded() const;
    bool translationListOpen() const;
    void closeTranslationList();
    void refresh(bool quiet = false);
    void phaseEntered(const NotchPhase& phase);
    void phaseChanged(const NotchPhase& before, const NotchPhase& after);
    void discardCountChanged(long long count);
    void tick();
    bool tickWouldChangeNothing() const;
    void keepTicking();
    void startLearnedTimer();
    void pointerChanged();
    void selectionChanged();
    void stopOutsideClickWatch();
    void collapse();
    // The completion look has been shown: the strip folds after a plain dictation, or shows a waiting notice.
    void retireCompletion();
    static void call(const Action& a) {
        if (a) a();
    }

    Services s_;
    Root root_;
    bool appeared_ = false;
    bool everAppeared_ = false;
    NotchState look_ = NotchState::silent;
    std::shared_ptr<NotchVoice> voice_;

    bool isMicMenuOpen_ = false;
    std::unique_ptr<NotchMonitorHandle> outsideClickWatch_;
    bool hasReportedCompletion_ = false;
    long long seenDiscards_ = 0;
    double idleSeconds_ = 0;
    TimerHandle completionTask_;
    bool hasCollapsed_ = true;
    bool selectionShown_ = false;
    TimerHandle leaveTask_;
    bool holdingBeat_ = false;
    TimerHandle holdTask_;
    std::optional<Instant> transcribingSince_;
    double failureSeconds_ = 0;
    TimerHandle learnedTask_;
    double copiedSeconds_ = 0;
    bool lastWasOptimise_ = false;
    TimerHandle tick_;
    NotchGeometry lastGeometry_;
    NotchState lastLook_ = NotchState::silent;
};

}  // namespace orvelle::notch
