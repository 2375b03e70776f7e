#pragma once

#include "identity/AuthPageModel.h"
#include "ui/SignInBackground.h"
#include "ui/TitledSheet.h"

#include <QPointer>

#include <functional>

namespace orvelle::identity {

// The page of every sign-in screen: the welcome art on the left (five quick clicks on it open the backend
// chooser), the screen's column on the right, the sign-in backdrop behind both.
class AuthPage : public ui::SignInBackground {
    Q_OBJECT
public:
    using ChooserFactory = std::function<ui::TitledSheet(std::function<void()> onClose)>;

    AuthPage(QWidget* content, Clock& clock, ChooserFactory chooser = {}, QWidget* parent = nullptr);

    AuthPageModel& model() { return model_; }
    QWidget* art() const { return art_; }

    static constexpr QSize pageSize{1000, 660};
    static constexpr QSize artSize{428, 580};

private:
    void showChooser(bool on);

    AuthPageModel model_;
    ChooserFactory chooser_;
    QWidget* art_;
    QPointer<QWidget> sheet_;
};

}  // namespace orvelle::identity
