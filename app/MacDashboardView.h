#pragma once

#include "app/MacAppModel.h"
#include "screens/MacHistoryScreenModel.h"
#include "ui/MacToastCenter.h"
#include "ui/WidgetAnnouncer.h"

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace orvelle {

class MacTextButton;

// The main window once the user is signed in: the sidebar beside the screen of the chosen destination,
// the window's toast centre, and the screen links that arrive through the URL scheme.
class MacDashboardView : public QWidget {
    Q_OBJECT
public:
    enum class Destination { home, dictionary, history, you };
    static constexpr QSize fixedSize{1140, 700};
    static constexpr QColor background{239, 239, 239};

    MacDashboardView(MacAppModel& model, QWidget* parent = nullptr);

    Destination destination() const { return destination_; }
    void setDestination(Destination destination);
    bool isShowingConnectors() const { return isShowingConnectors_; }
    MacToastCenter& toasts() { return toasts_; }
    screens::MacHistoryScreenModel& history() { return *history_; }

    // Follows a screen link waiting in the application model, once.
    void openPendingScreen();
    void showSaveFailure();

    static QString label(Destination destination);
    static const char* telemetryScreen(Destination destination);

signals:
    void destinationChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QWidget* makeSidebar();
    QWidget* makeDetail();
    void refreshAccount();

    MacAppModel& model_;
    WidgetAnnouncer announcer_;
    MacToastCenter toasts_;
    Destination destination_ = Destination::home;
    bool isShowingConnectors_ = false;
    QStackedLayout* screens_ = nullptr;
    QList<MacTextButton*> rows_;
    QLabel* account_ = nullptr;
    QLabel* homeText_ = nullptr;
    std::unique_ptr<screens::MacHistoryScreenModel> history_;
};

}  // namespace orvelle
