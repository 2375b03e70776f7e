#pragma once

#include <QWidget>

#include <functional>

namespace orvelle::input { class PushToTalk; }
namespace orvelle::onboarding {

class SetupPage;

// The shortcut step: the shortcut's keys as large caps that light while held, a banner that confirms the
// key works, and the push-to-talk object suspended while the step is on screen, so trying the keys
// starts no dictation.
class ShortcutKeyScreen : public QWidget {
    Q_OBJECT
public:
    ShortcutKeyScreen(input::PushToTalk& pushToTalk, std::function<void()> onNext, std::function<void()> onBack,
                         QWidget* parent = nullptr);
    ~ShortcutKeyScreen() override;

    bool hasWorked() const { return hasWorked_; }
    bool isWorking() const;
    QString bannerText() const;
    SetupPage* page() const { return page_; }
    QSize sizeHint() const override { return {1000, 660}; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void keysChanged();
    void rebuild();

    input::PushToTalk& pushToTalk_;
    std::function<void()> onNext_;
    std::function<void()> onBack_;
    bool hasWorked_ = false;
    bool allDown_ = false;
    SetupPage* page_ = nullptr;
};

}  // namespace orvelle::onboarding
