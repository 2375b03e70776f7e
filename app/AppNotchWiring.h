#pragma once

#include "core/CorrectionRule.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace orvelle::dictionary { class DictionaryService; }
namespace orvelle::input { class CorrectionWatcher; }
namespace orvelle::speech { class Microphones; }
namespace orvelle::notch { class NotchCoachSurface; }
namespace orvelle::notch { class NotchInputMonitor; }
namespace orvelle::notch { class NotchPanel; }
namespace orvelle::notch { class NotchPanelSurface; }
namespace orvelle::notch { class NotchScreenInfo; }
namespace orvelle::notch { class NotchSelectionProbe; }
namespace orvelle::ui { class ScreenList; }
namespace orvelle::ui { class TextMeasurer; }
namespace orvelle::dictation { class Dictation; }
namespace orvelle::app {

class AppNotchDictation;
class AppModel;


// What the composition root picks for the strip on this desktop.
struct AppNotchDesktop {
    const ui::TextMeasurer& measurer;
    const ui::ScreenList& screens;
    const notch::NotchScreenInfo& screenInfo;
    notch::NotchInputMonitor& monitor;
    notch::NotchSelectionProbe& selection;
    // The sound server's microphones, for the strip's microphone menu.
    speech::Microphones& microphones;
    // Follows the user's edits of dictated text, so corrections become dictionary words.
    input::CorrectionWatcher& corrections;
    std::function<std::unique_ptr<notch::NotchPanelSurface>()> makePanel;
    std::function<std::unique_ptr<notch::NotchCoachSurface>()> makeCoachMark;
};

// The strip in the application: the panel over the dictation controller, its buttons wired to the
// controller and the shortcut, the controller's events to the strip and the correction watcher, and the
// words learned from corrections. Owned by the application model; main thread.
class AppNotchWiring : public QObject {
    Q_OBJECT
public:
    AppNotchWiring(AppModel& model, dictation::Dictation& controller, dictionary::DictionaryService& learnedWords,
                   const AppNotchDesktop& desktop, QObject* parent = nullptr);
    ~AppNotchWiring() override;

    notch::NotchPanel& panel() { return *panel_; }
    AppNotchDictation& source() { return *source_; }
    input::CorrectionWatcher& corrections() const { return corrections_; }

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
    dictionary::DictionaryService& learnedWords_;
    input::CorrectionWatcher& corrections_;
    std::unique_ptr<AppNotchDictation> source_;
    std::unique_ptr<notch::NotchPanel> panel_;
    QStringList lastLearnedIDs_;
};

}  // namespace orvelle::app
