#pragma once

#include <QObject>

namespace orvelle::updates {

// The application's windows being minimised and restored, and the application being hidden and shown
// again, as one set of signals.
class ApplicationWindowEvents : public QObject {
    Q_OBJECT
public:
    // Watches the running GUI application; nullptr when there is none (a console process).
    static ApplicationWindowEvents* install(QObject* parent);

signals:
    void windowMinimised();
    void windowRestored();
    void applicationHidden();
    void applicationShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ApplicationWindowEvents(QObject* parent);
    bool hidden_ = false;
};

}  // namespace orvelle::updates
