#pragma once

#include "onboarding/SetupPermissionsModel.h"

#include <QWidget>

namespace orvelle::ui { class TextButton; }
namespace orvelle::onboarding {

class SetupEyebrow;

// The permissions step on its own 1000 × 660 page: the eyebrow, the Microphone and Accessibility cards,
// the illustration, the headline, and Continue (enabled once both are on). Escape goes back.
class SetupPermissionsScreen : public QWidget {
    Q_OBJECT
public:
    SetupPermissionsScreen(SetupPermissionsModel& model, std::function<void()> onNext,
                              std::function<void()> onBack, QWidget* parent = nullptr);

    ui::TextButton* continueButton() const { return continue_; }
    QWidget* microphoneCard() const { return micCard_; }
    QWidget* accessibilityCard() const { return axCard_; }
    QSize sizeHint() const override { return {1000, 660}; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void place();

    SetupPermissionsModel& model_;
    std::function<void()> onNext_;
    std::function<void()> onBack_;
    QWidget* background_;
    SetupEyebrow* eyebrow_;
    QWidget* micCard_;
    QWidget* axCard_;
    QWidget* art_;
    QWidget* headline_;
    ui::TextButton* continue_;
};

}  // namespace orvelle::onboarding
