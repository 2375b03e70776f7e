#pragma once

#include "onboarding/MacSetupPermissionsModel.h"

#include <QWidget>

namespace orvelle {

class TextButton;
class MacSetupEyebrow;

// The permissions step on its own 1000 × 660 page: the eyebrow, the Microphone and Accessibility cards,
// the illustration, the headline, and Continue (enabled once both are on). Escape goes back.
class MacSetupPermissionsScreen : public QWidget {
    Q_OBJECT
public:
    MacSetupPermissionsScreen(MacSetupPermissionsModel& model, std::function<void()> onNext,
                              std::function<void()> onBack, QWidget* parent = nullptr);

    TextButton* continueButton() const { return continue_; }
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

    MacSetupPermissionsModel& model_;
    std::function<void()> onNext_;
    std::function<void()> onBack_;
    QWidget* background_;
    MacSetupEyebrow* eyebrow_;
    QWidget* micCard_;
    QWidget* axCard_;
    QWidget* art_;
    QWidget* headline_;
    TextButton* continue_;
};

}  // namespace orvelle
