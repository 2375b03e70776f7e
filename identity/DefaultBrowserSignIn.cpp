/*
 * Runs a sign-in through the default browser and reports its outcome once. run() checks the
 * address, registers a wait for the returning URL, and only then calls the opener. The wait's
 * callback and the opener's share one Run object, and whichever ends it first decides the result.
 * A successful opening ends nothing, since the code comes only through the wait.
 */
#include "identity/DefaultBrowserSignIn.h"

#include "core/Addresses.h"
#include "core/UrlText.h"

#include <QDesktopServices>
#include <QMetaObject>
#include <QUrlQuery>

#include <memory>

namespace orvelle::identity {

QString DefaultBrowserSignIn::Failure::description() const {
    if (kind == Kind::badLoginURL) return QStringLiteral("badLoginURL(\"%1\")").arg(loginURL);
    return QStringLiteral("browserDidNotOpen");
}

DefaultBrowserSignIn::DefaultBrowserSignIn(Opener open, BrowserReturn& inbox, Duration timeout)
    : open_(std::move(open)), inbox_(inbox), timeout_(timeout) {}

void DefaultBrowserSignIn::openInDefaultBrowser(const QUrl& url, QObject* context, std::function<void(bool)> answer) {
    // The address comes from the identity service: only a web page may be opened from it.
    const bool opened = addresses::isWebPage(url) && QDesktopServices::openUrl(url);
    // Queued, so the answer comes after this function has returned, and Qt drops it if the context
    // is destroyed first.
    QMetaObject::invokeMethod(context, [answer, opened] { answer(opened); }, Qt::QueuedConnection);
}

bool DefaultBrowserSignIn::accepts(const QString& url, const QString& callbackScheme) {
    return !callbackScheme.isEmpty() && UrlText::scheme(url) == callbackScheme && code(url).has_value();
}

std::optional<QString> DefaultBrowserSignIn::code(const QString& text) {
    const QUrl url(text);
    if (!url.hasQuery()) return std::nullopt;
    // Percent-decoded, with "+" kept as it is.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [name, value] : items) {
        if (name != QLatin1String("code")) continue;
        // The first "code" item decides: "code=&code=abc" gives nothing, not "abc".
        if (value.isEmpty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void DefaultBrowserSignIn::run(const QString& loginURL, const QString& callbackScheme, QObject* context,
                               std::function<void(Result)> done) {
    const QUrl url(loginURL, QUrl::StrictMode);
    // This failure is reported before run() returns, with no wait registered and no browser asked.
    if (!url.isValid() || url.isRelative()) {
        done(std::unexpected(Error(Failure{Failure::Kind::badLoginURL, loginURL})));
        return;
    }
    struct Run {
        BrowserReturn::Wait wait;
        std::function<void(Result)> done;
        bool finished = false;
        void end(Result r) {
            if (finished) return;
            finished = true;
            // Moved out before the call, so the Run no longer holds the callback or what it
            // captured.
            auto d = std::move(done);
            d(std::move(r));
        }
    };
    auto run = std::make_shared<Run>();
    run->done = std::move(done);
    run->wait = inbox_.wait(
        waitKind, timeout_, [callbackScheme](const QString& u) { return accepts(u, callbackScheme); }, context,
        [run](BrowserReturn::Result r) {
            // The wait's filter has already required a non-empty code, so the fallback is not
            // expected to be used.
            if (r) run->end(code(*r).value_or(QString()));
            else run->end(std::unexpected(Error(AuthError::cancelled())));
        });
    open_(url, context, [run](bool opened) {
        // The return can arrive before the opener answers; a late refusal must not disturb a
        // finished run.
        if (opened || run->finished) return;
        run->wait.cancel();
        run->end(std::unexpected(Error(Failure{Failure::Kind::browserDidNotOpen, {}})));
    });
}

}  // namespace orvelle::identity
