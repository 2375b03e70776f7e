#pragma once

#include "core/CorrectionRule.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace orvelle {

class AppNotchDictation;
class DictionaryService;
class AppModel;
class CorrectionWatcher;
class Microphones;
class NotchCoachSurface;
class NotchInputMonitor;
class NotchPanel;
class NotchPanelSurface;
class NotchScreenInfo;
class NotchSelectionProbe;
class ScreenList;
class TextMeasurer;

namespace dictation {
class Dictation;
}

// What the composition root picks for the strip on this desktop.
struct AppNotchDesktop {
    const TextMeasurer* measurer = nullptr;
    const ScreenList* screens = nullptr;
    const NotchScreenInfo* screenInfo = nullptr;
    NotchInputMonitor* monitor = nullptr;
    NotchSelectionProbe* selection = nullptr;
    Microphones* microphones = nullptr;
    // Follows the user's edits of dictated text; none: nothing is learned.
    CorrectionWatcher* corrections = nullptr;
    std::function<std::unique_ptr<NotchPanelSurface>()> makePanel;
    std::function<std::unique_ptr<NotchCoachSurface>()> makeCoachMark;
};

// The strip in the application: the panel over the dictation controller, its buttons wired to the
// controller and the shortcut, the controller's events to the strip and the correction watcher, and the
// words learned from corrections. Owned by the application model; main thread.
class AppNotchWiring : public QObject {
    Q_OBJECT
public:
    AppNotchWiring(AppModel& model, dictation::Dictation& controller, DictionaryService& learnedWords,
                   const AppNotchDesktop& desktop, QObject* parent = nullptr);
    ~AppNotchWiring() override;

    NotchPanel& panel() { return *panel_; }
    AppNotchDictation& source() { return *source_; }
    CorrectionWatcher* corrections() const { return corrections_; }

    // The model's hooks.
    void shortcutPressed();
    void refreshVisible();
    void sessionStarted();
    void sessionEnded();
    void notchAvailabilityChanged(bool available);
    void showStripIfRunning();

    // Words learned from the user's corrections, and taking the latest batch back.
    void learnCorrectedWords(const std::vector<CorrectionRule::Rule>& rules, const QString& appId);
    void undoLearnedWord();
    const QStringList& lastLearnedIDs() const { return lastLearnedIDs_; }

    // The strip's notice for a batch of learned words.
    static QString learnedNotice(const QStringList& words);

signals:
    void lastLearnedIDsChanged();

private:
    struct Batch;
    void learnNext(std::shared_ptr<Batch> batch);
    void finishBatch(const Batch& batch);
    void removeNext(std::shared_ptr<QStringList> ids);
    void abandonHold();

    AppModel& model_;
    dictation::Dictation& controller_;
    DictionaryService& learnedWords_;
    CorrectionWatcher* corrections_;
    std::unique_ptr<AppNotchDictation> source_;
    std::unique_ptr<NotchPanel> panel_;
    QStringList lastLearnedIDs_;
};

}  // namespace orvelle
