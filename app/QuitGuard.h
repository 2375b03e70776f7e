#pragma once

#include <QObject>

class QCoreApplication;

namespace orvelle::app {

// Quitting ends the process whatever window is up. Qt's quit (the menus' Quit, the update window's "Quit
// Orvelle", the termination signals, the session manager ending the session) first asks every window to
// close and gives up as soon as one refuses, as the update window does while an update is required.
// While a guard lives, a quit closes the windows that let it and then ends the event loop regardless.
class QuitGuard final : public QObject {
    Q_OBJECT
public:
    explicit QuitGuard(QCoreApplication& app);
    ~QuitGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoreApplication& app_;
    bool quitting_ = false;
};

}  // namespace orvelle::app
