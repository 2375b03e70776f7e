#pragma once

#include "updates/UpdateDecision.h"
#include "updates/UpdatePolicy.h"
#include "updates/UpdateStage.h"

#include <QObject>

#include <functional>

namespace orvelle::updates { class AppUpdater; }
namespace orvelle { class Clock; }
namespace orvelle::updates { class RequiredUpdate; }
namespace orvelle::updates { class UpdateWatcher; }
namespace orvelle { class UserDefaults; }
namespace orvelle::app {


// What the application does with the update check's decisions and the updater's stages: a decision waits
// while the user dictates, is noted for the required-update window and starts the download; a stage
// reaches that window and the menu-bar badge. Main thread.
class UpdateController : public QObject {
    Q_OBJECT
public:
    struct Services {
        updates::AppUpdater& updater;
        updates::UpdateWatcher& watcher;
        updates::RequiredUpdate& requiredUpdate;
        UserDefaults& defaults;
        Clock& clock;
    };

    explicit UpdateController(Services services, QObject* parent = nullptr);

    const updates::UpdateStage& stage() const { return stage_; }
    const updates::UpdateDecision& lastDecision() const { return lastDecision_; }
    // The menu-bar icon's badge: a decision is pending, or a stage offers something.
    bool showsBadge() const;

    void applyDecision(const updates::UpdateDecision& decision);
    void setStage(const updates::UpdateStage& stage);
    // The end of a dictation: a decision held meanwhile is applied, and the watcher polls again.
    void dictationEnded();

    // What the update code sees of dictation; idle until the dictation controller is wired.
    updates::DictationActivity dictationActivity() const;
    void setDictationActivity(std::function<updates::DictationActivity()> activity) { dictationActivity_ = std::move(activity); }

signals:
    void stageChanged();
    void lastDecisionChanged();

private:
    Services s_;
    updates::UpdateStage stage_ = updates::UpdateStage::idle();
    updates::UpdateDecision lastDecision_ = updates::UpdateDecision::none();
    std::function<updates::DictationActivity()> dictationActivity_;
};

}  // namespace orvelle::app
