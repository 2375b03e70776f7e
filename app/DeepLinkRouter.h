#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace orvelle { class BrowserReturn; }
namespace orvelle::screens { class OpenLinks; }
namespace orvelle::app {



// Links of the application's scheme: a screen of the main window (from an e-mail), or the return from a
// browser that a waiting flow (a connect page, a sign-in) resumes on. Main thread.
class DeepLinkRouter : public QObject {
    Q_OBJECT
public:
    // `activate` brings the application forward; none: it stays where it is.
    DeepLinkRouter(screens::OpenLinks& openLinks, BrowserReturn& browserReturn, std::function<void()> activate,
                   QObject* parent = nullptr);

    // The text form is the link exactly as the desktop gave it.
    void handle(const QString& text);

private:
    screens::OpenLinks& openLinks_;
    BrowserReturn& browserReturn_;
    std::function<void()> activate_;
};

}  // namespace orvelle::app
