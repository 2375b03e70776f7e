#pragma once

#include <QWidget>

#include <functional>

namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::settings { class SpokenLanguagesPicker; }
namespace orvelle::onboarding {

class SetupPage;

// The onboarding step that asks which languages the user speaks: the picker on a white card in the page
// frame. Continue records that the user was asked.
class SpokenLanguagesScreen : public QWidget {
    Q_OBJECT
public:
    SpokenLanguagesScreen(settingsmodels::SpokenLanguages& languages, std::function<void()> onNext, std::function<void()> onBack,
                             QWidget* parent = nullptr);

    SetupPage* page() const { return page_; }
    settings::SpokenLanguagesPicker* picker() const { return picker_; }
    QSize sizeHint() const override { return {1000, 660}; }

private:
    SetupPage* page_;
    settings::SpokenLanguagesPicker* picker_;
};

}  // namespace orvelle::onboarding
