#pragma once

#include "ui/TitledSheet.h"

#include <functional>

class QWidget;

namespace orvelle::identity {

// What the sign-in flow needs of the application around it: the signed-in session switch, the signed-in
// screens, and the required-update window, attached while the dashboard is on screen.
class AuthFlowHost {
public:
    virtual ~AuthFlowHost() = default;
    virtual void setSessionActive(bool active) = 0;
    virtual QWidget* makeOnboarding(std::function<void()> onFinished) = 0;
    virtual QWidget* makeDashboard() = 0;
    virtual void dashboardAppeared() = 0;     // the required-update window attaches
    virtual void dashboardDisappeared() = 0;  // and detaches
    // The run-time backend chooser of the hidden page gesture; it calls `onClose` when it is done.
    virtual ui::TitledSheet makeBackendChooser(std::function<void()> onClose) = 0;
};

}  // namespace orvelle::identity
