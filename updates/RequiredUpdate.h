#pragma once

#include "updates/UpdateDecision.h"
#include "updates/UpdateStage.h"
#include "updates/Updating.h"

#include <QObject>

#include <functional>
#include <memory>

namespace orvelle::updates {

// Where the update window appears: the application's floating window, or a recording stand-in in tests.
class UpdateWindowHost {
public:
    virtual ~UpdateWindowHost() = default;
    struct Content {
        UpdateStage stage;
        bool blocking = false;
        bool canBeClosed = true;
    };
    // Creates the window when there is none, else refreshes it in place. `bringUp` is true only when the
    // window was not yet visible: activate the application, raise and centre the window.
    virtual void show(const Content& content, bool bringUp) = 0;
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
};

// The application's update window and its state: which stage it shows, whether the last decision blocks,
// and when it may open by itself (once per prompt period, only while the dashboard is on screen).
class RequiredUpdate : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(UpdateAction)>;

    explicit RequiredUpdate(QObject* parent = nullptr);
    ~RequiredUpdate() override;

    // The window and the application around it. Without a host nothing is shown.
    void setWindowHost(std::shared_ptr<UpdateWindowHost> host) { host_ = std::move(host); }
    void setApplicationActive(std::function<bool()> isActive) { isActive_ = std::move(isActive); }

    // True exactly while the last applied decision is `required`: dictation is refused meanwhile.
    bool isBlocking() const { return decision_.isRequired(); }
    const UpdateStage& stage() const { return stage_; }
    const UpdateDecision& decision() const { return decision_; }
    // The sentence a refused dictation shows while blocking. A build that cannot update itself (it has
    // no updater) names the version and points to the way Orvelle was installed instead of the menu.
    QString refusalMessage(bool canUpdateItself) const;
    static QString refusalMessage(const UpdateStage& stage, const UpdateDecision& decision, bool canUpdateItself);

    void setStage(const UpdateStage& stage, Action action);
    void noteDecision(const UpdateDecision& decision);
    void attach();
    void detach();
    void presentIfPending();
    void resetPrompt();
    void checkForUpdates(Updating* updater);
    void present();
    void dismiss();
    // The user's button presses from the window.
    void act(UpdateAction action);
    // "Quit Orvelle": the application quits.
    void quit();

    bool isAttached() const { return attached_; }
    bool hasPrompted() const { return hasPrompted_; }
    bool manualCheckPending() const { return manualCheckPending_; }
    bool isWindowVisible() const { return host_ && host_->isVisible(); }
    // Whether the user may close the window now (close button, Later, Escape, the close command).
    bool canBeClosed() const;

signals:
    void blockingChanged(bool blocking);

private:
    bool isActive() const { return !isActive_ || isActive_(); }
    bool mayPromptNow() const;
    void closeWindow();
    void installObservers();

    UpdateStage stage_ = UpdateStage::idle();
    Action action_;
    UpdateDecision decision_ = UpdateDecision::none();
    bool manualCheckPending_ = false;
    bool attached_ = false;
    bool hasPrompted_ = false;
    bool observersInstalled_ = false;
    std::shared_ptr<UpdateWindowHost> host_;
    std::function<bool()> isActive_;
};

}  // namespace orvelle::updates
