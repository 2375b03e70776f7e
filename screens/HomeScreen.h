#pragma once

#include "screens/ConnectorViews.h"
#include "screens/HomeDictionarySource.h"
#include "screens/HomeScreenModel.h"
#include "updates/UpdateNotice.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace orvelle::ui { class InfoMark; }
namespace orvelle::ui { class WrappingChips; }
namespace orvelle::ui { class ToneDescription; }
namespace orvelle::screens {
}  // namespace orvelle::screens

namespace orvelle::screens {

// The "Home" destination: the statistics, dictionary and last-dictation cards on the left, the
// connectors and tone cards on the right, and the update bar below while an update waits.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onViewDictionary;
        std::function<void()> onViewHistory;
        std::function<void()> onRestartForUpdate;
    };
    HomeScreen(HomeScreenModel& model, Actions actions, QWidget* parent = nullptr);

    // The update bar shows only for a notice that asks the user to act (restart or retry).
    void setUpdateNotice(const std::optional<updates::UpdateNotice>& notice);
    HomeScreenModel& model() const { return model_; }
    QList<ConnectorRowView*> connectorRows() const;
    ui::WrappingChips* dictionaryChips() const { return dictionaryChips_; }
    ui::WrappingChips* toneChips() const { return toneChips_; }
    DisconnectDialog* openDialog() const { return dialog_; }
    QWidget* updateBar() const { return updateBar_; }
    QList<ui::InfoMark*> infoMarks() const;

protected:
    void paintEvent(QPaintEvent*) override;
    // While the connectors card makes its rows anew, the keyboard on a row going waits to move once.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    // The parts the screen is built from, and the model's signals it follows.
    QWidget* makeTitle();
    QWidget* makeDictionaryCard();
    QWidget* makeRecentsCard();
    QWidget* makeConnectorsCard();
    QWidget* makeToneCard();
    void followModel();
    void rebuildDictionary();
    void rebuildRecents();
    void rebuildConnectors();
    void rebuildTone();
    void followTone();
    void presentDialog();
    HomeScreenModel& model_;
    Actions actions_;
    QWidget* statsCard_;
    QVBoxLayout* dictionaryBody_;
    QVBoxLayout* recentsBody_;
    QVBoxLayout* recentsFooter_;
    QWidget* connectorsCard_ = nullptr;
    QVBoxLayout* connectorsList_;
    bool holdingKeyboard_ = false;
    ui::WrappingChips* dictionaryChips_ = nullptr;
    ui::WrappingChips* toneChips_ = nullptr;
    ui::ToneDescription* toneDescription_ = nullptr;
    QWidget* updateBar_ = nullptr;
    QVBoxLayout* column_;
    QPointer<DisconnectDialog> dialog_;
};

}  // namespace orvelle::screens
