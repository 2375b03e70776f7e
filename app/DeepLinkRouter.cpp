#include "app/DeepLinkRouter.h"

#include "app/AppLog.h"
#include "core/BrowserReturn.h"
#include "core/UrlText.h"
#include "screens/OpenLinks.h"

#include <QPointer>

namespace orvelle::app {

DeepLinkRouter::DeepLinkRouter(screens::OpenLinks& openLinks, BrowserReturn& browserReturn,
                               std::function<void()> activate, QObject* parent)
    : QObject(parent), openLinks_(openLinks), browserReturn_(browserReturn), activate_(std::move(activate)) {}

void DeepLinkRouter::handle(const QString& text) {
    if (const auto screen = screens::OpenLinks::parseScreen(text)) {
        if (activate_) activate_();
        ORV_LOG(appStrip) << "opened from an email link — " << screens::toString(*screen);
        openLinks_.setPending(*screen);
        return;
    }
    if (UrlText::scheme(text) != QLatin1String("orvelle")) return;
    if (activate_) activate_();
    const QString host = UrlText::host(text).value_or(QStringView()).toString();
    const QString hostText = host.isEmpty() ? QStringLiteral("?") : host;
    // Delivered after the current event, as the waiting flows expect to be resumed from the event loop.
    // The text goes as it came: the waiting flows compare the host as written.
    QPointer<DeepLinkRouter> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text, hostText] {
            if (!self) return;
            if (self->browserReturn_.deliver(text)) {
                ORV_LOG(appStrip) << "returned from the browser — " << hostText;
            } else {
                ORV_LOG(appStrip) << "a orvelle link nobody was waiting for — " << hostText;
            }
        },
        Qt::QueuedConnection);
}

}  // namespace orvelle::app
