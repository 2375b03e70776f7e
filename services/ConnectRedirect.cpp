/*
 * Takes the user to a web page and back by pairing two asynchronous events: the opener saying
 * whether the page was shown, and the inbox delivering the returning URL. open() registers the
 * wait, launches the page and resolves once both are known, or at once when the page could not be
 * shown. accepts() is the filter that picks the matching URL for the wait.
 */
#include "services/ConnectRedirect.h"

#include "core/Addresses.h"
#include "core/UrlText.h"

#include <QDesktopServices>

namespace orvelle::services {

DefaultBrowserConnectRedirect::DefaultBrowserConnectRedirect(QString returnHost, Opener open, BrowserReturn* inbox,
                                                             Duration timeout)
    : returnHost_(std::move(returnHost)), open_(std::move(open)), inbox_(inbox), timeout_(timeout) {}

Async<bool> DefaultBrowserConnectRedirect::openInDefaultBrowser(const QUrl& url) {
    // The address comes from the control plane: only a web page may be opened from it.
    return Async<bool>::ready(addresses::isWebPage(url) && QDesktopServices::openUrl(url));
}

// With callback scheme "app" and return host "done", a URL of scheme app and host done matches;
// host other does not. An empty callback scheme or a missing host matches nothing.
bool DefaultBrowserConnectRedirect::accepts(const QString& url, const QString& callbackScheme, const QString& returnHost) {
    if (callbackScheme.isEmpty() || UrlText::scheme(url) != callbackScheme) return false;
    const auto host = UrlText::host(url);
    return host && !host->isEmpty() && *host == returnHost;
}

Async<ConnectRedirectResult> DefaultBrowserConnectRedirect::open(const QUrl& url, const QString& callbackScheme) {
    Async<ConnectRedirectResult>::Promise promise;
    if (!inbox_) {
        promise.resolve(std::unexpected(ConnectRedirectError::cancelled));
        return promise.future();
    }
    // Shared by both callbacks, which may run in either order. An early result is parked in
    // returned until presented is set.
    struct Exchange {
        BrowserReturn::Wait wait;
        std::optional<BrowserReturn::Result> returned;
        bool presented = false;
    };
    auto exchange = std::make_shared<Exchange>();
    const QString host = returnHost_;
    // The wait is registered before the browser opens, so an early return is not missed.
    exchange->wait = inbox_->wait(
        QStringLiteral("connect"), timeout_,
        [callbackScheme, host](const QString& u) { return accepts(u, callbackScheme, host); }, inbox_,
        [promise, exchange](BrowserReturn::Result r) {
            if (!exchange->presented) {
                exchange->returned = std::move(r);
                return;
            }
            if (r) promise.resolve(Done{});
            else promise.resolve(std::unexpected(ConnectRedirectError::cancelled));
        });
    promise.onCancel([exchange] { exchange->wait.cancel(); });
    open_(url).then([promise, exchange](bool shown) {
        if (!shown) {
            // presented is still false, so a result the cancelled wait may deliver is only stored
            // and the caller gets couldNotPresent.
            exchange->wait.cancel();
            promise.resolve(std::unexpected(ConnectRedirectError::couldNotPresent));
            return;
        }
        exchange->presented = true;
        // The wait's handler has already run and only parked its result, so the promise must be
        // resolved here.
        if (exchange->returned) {
            if (*exchange->returned) promise.resolve(Done{});
            else promise.resolve(std::unexpected(ConnectRedirectError::cancelled));
        }
    });
    return promise.future();
}

}  // namespace orvelle::services
