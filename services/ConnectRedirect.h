#pragma once

#include "core/Async.h"
#include "core/BrowserReturn.h"
#include "services/ControlPlaneFailure.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>

namespace orvelle::services {

enum class ConnectRedirectError { cancelled, couldNotPresent, unsupportedPlatform };
using ConnectRedirectResult = std::expected<Done, ConnectRedirectError>;

// Shows a connect address to the user and comes back when the browser has returned to the application.
class ConnectRedirecting {
public:
    virtual ~ConnectRedirecting() = default;
    virtual Async<ConnectRedirectResult> open(const QUrl& url, const QString& callbackScheme) = 0;
};

// Opens the address in the default browser and waits, through the browser-return rendezvous, for a URL of
// the callback scheme whose host is the return host. Abandoned, timed-out and replaced waits all end as
// `cancelled`.
class DefaultBrowserConnectRedirect final : public ConnectRedirecting {
public:
    using Opener = std::function<Async<bool>(const QUrl&)>;

    DefaultBrowserConnectRedirect(QString returnHost, Opener open, BrowserReturn* inbox,
                                  Duration timeout = std::chrono::seconds(600));

    Async<ConnectRedirectResult> open(const QUrl& url, const QString& callbackScheme) override;

    // Hands a web page (https with a host) to the desktop to open in the default browser; any other
    // address is refused unopened.
    static Async<bool> openInDefaultBrowser(const QUrl& url);
    // A URL of the scheme whose host is exactly the return host, both as written.
    static bool accepts(const QString& url, const QString& callbackScheme, const QString& returnHost);

private:
    QString returnHost_;
    Opener open_;
    QPointer<BrowserReturn> inbox_;
    Duration timeout_;
};

}  // namespace orvelle::services
