#pragma once

#include "updates/UpdateDecision.h"
#include "updates/UpdatePolicy.h"
#include "updates/UpdateStage.h"

#include <QObject>

#include <functional>

namespace orvelle {

class AppUpdater;
class Clock;
class RequiredUpdate;
class UpdateWatcher;
class UserDefaults;

// What the application does with the update check's decisions and the updater's stages: a decision waits
// while the user dictates, is noted for the required-update window and starts the download; a stage
// reaches that window and the menu-bar badge. Main thread.
class UpdateController : public QObject {
    Q_OBJECT
public:
    struct Services {
        AppUpdater& updater;
        UpdateWatcher& watcher;
        RequiredUpdate& requiredUpdate;
        UserDefaults& defaults;
        Clock& clock;
    };

    explicit UpdateController(Services services, QObject* parent = nullptr);

    const UpdateStage& stage() const { return stage_; }
    const UpdateDecision& lastDecision() const { return lastDecision_; }
    // The menu-bar icon's badge: a decision is pending, or a stage offers something.
    bool showsBadge() const;

    void applyDecision(const UpdateDecision& decision);
    void setStage(const UpdateStage& stage);
    // The end of a dictation: a decision held meanwhile is applied, and the watcher polls again.
    void dictationEnded();

    // What the update code sees of dictation; idle until the dictation controller is wired.
    DictationActivity dictationActivity() const;
    void setDictationActivity(std::function<DictationActivity()> activity) { dictationActivity_ = std::move(activity); }

signals:
    void stageChanged();
    void lastDecisionChanged();

private:
    Services s_;
    UpdateStage stage_ = UpdateStage::idle();
    UpdateDecision lastDecision_ = UpdateDecision::none();
    std::function<DictationActivity()> dictationActivity_;
};

}  // namespace orvelle
