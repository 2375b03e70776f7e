#pragma once

#include "core/Clock.h"
#include "notch/NotchHitRegion.h"
#include "notch/NotchInputMonitor.h"

#include <QObject>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::settingsmodels { class Translation; }
namespace orvelle::services { class PreferencesModel; }
namespace orvelle::ui { class ScreenList; }
namespace orvelle::ui { class TextMeasurer; }
namespace orvelle { class UserDefaults; }
namespace orvelle::notch {

class NotchCoachSurface;
class NotchDictationSource;
class NotchPanelSurface;
class NotchScreenInfo;
class NotchStrip;

// The one controller of the strip: its window and coach mark, the display it sits on, the pointer,
// caret and selection tracking, and the notices and counters that outlive one layout of the strip.
// Every change of its state ends in a layout of the visible strip.
class NotchPanel : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    struct Services {
        Clock& clock;
        UserDefaults& defaults;
        NotchDictationSource& dictation;
        const ui::TextMeasurer& measurer;
        const ui::ScreenList& screens;
        const NotchScreenInfo& screenInfo;
        NotchInputMonitor& monitor;
        NotchSelectionProbe& selection;
        settingsmodels::Translation& translation;
        settingsmodels::SpokenLanguages& spokenLanguages;
        services::PreferencesModel& settings;
        std::function<std::unique_ptr<NotchPanelSurface>()> makePanel;
        std::function<std::unique_ptr<NotchCoachSurface>()> makeCoachMark;
    };

    explicit NotchPanel(Services services, QObject* parent = nullptr);
    ~NotchPanel() override;

    void show();
    void showCollapsed();
    // Shows the strip opened out (the expand counter moves on).
    void showExpanded();
    void hide();
    void showLearnedNotice(const QString& text);
    void clearLearnedNotice();
    void setOptimiseLesson(bool on);
    // Lays the visible strip out again.
    void update();
    void placeCoachMark();
    // The text went to the clipboard: raise the copied notice (or drop it early).
    void raiseCopiedNotice(bool intoTerminal);
    void dropCopiedNotice();
    // The display arrangement changed.
    void displaysChanged();

    // Tracking, called by the monitors.
    void pointerMoved();
    void caretEvent(const NotchCaretEvent& event);
    void hitRegionsChanged(const NotchHitRegions& regions);

    // Set by the application shell.
    Action onMic, onOptimise, onUndo, onComplete, onDiscard, onUndoLearned;
    std::function<void(const QString& name, const std::optional<QString>& previous)> onToneSelected;

    bool isToneMenuOpen() const { return isToneMenuOpen_; }
    bool isPointerOver() const { return isPointerOver_; }
    bool hasSelection() const { return hasSelection_; }
    bool isCopiedNotice() const { return isCopiedNotice_; }
    bool copiedIntoTerminal() const { return copiedIntoTerminal_; }
    int copiedToken() const { return copiedToken_; }
    int collapseToken() const { return collapseToken_; }
    int expandToken() const { return expandToken_; }
    int dismissToken() const { return dismissToken_; }
    int learnedToken() const { return learnedToken_; }
    const std::optional<QString>& learnedNotice() const { return learnedNotice_; }
    std::optional<std::uint32_t> heldDisplay() const { return heldDisplay_; }
    const NotchHitRegions& hitRegions() const { return hitRegions_; }
    NotchStrip* strip() const { return strip_.get(); }
    NotchPanelSurface* panel() const { return panel_.get(); }
    NotchCoachSurface* coachMark() const { return coachMark_.get(); }

private:
    void refresh();
    void makePanel();
    void applyClickArea();
    void setHasSelection(bool value);
    std::optional<QRectF> targetScreen();
    void followPointerDisplay();
    void startPointerMonitors();
    void stopPointerMonitors();
    void stopCaretMonitor();
    void runSelectionCheck(bool isGesture);
    void finishSelectionCheck(std::uint64_t generation, bool cleared, bool found);
    bool dictationBusy() const;

    Services s_;
    std::unique_ptr<NotchStrip> strip_;  // outlives the window that paints it
    std::unique_ptr<NotchPanelSurface> panel_;
    std::unique_ptr<NotchCoachSurface> coachMark_;
    bool isToneMenuOpen_ = false;
    bool isPointerOver_ = false;
    std::unique_ptr<NotchMonitorHandle> pointerMonitor_;
    std::unique_ptr<NotchMonitorHandle> caretMonitor_;
    int collapseToken_ = 0;
    int expandToken_ = 0;
    bool isOptimiseLesson_ = false;
    int dismissToken_ = 0;
    std::optional<QString> learnedNotice_;
    int learnedToken_ = 0;
    bool isCopiedNotice_ = false;
    bool copiedIntoTerminal_ = false;
    int copiedToken_ = 0;
    bool hasSelection_ = false;
    TimerHandle pendingSelectionRead_;
    std::uint64_t selectionGeneration_ = 0;
    std::optional<QPointF> pressBeganAt_;
    std::optional<Instant> lastRegionLog_;
    long long lastLoggedRegionCount_ = -1;
    TimerHandle dwell_;
    std::optional<std::uint32_t> heldDisplay_;
    NotchHitRegions hitRegions_;
};

}  // namespace orvelle::notch
