#include "services/HttpExchange.h"

#include <QPointer>

namespace orvelle::services {

Async<HttpAnswer> performHttp(Clock& clock, QNetworkAccessManager* session, QNetworkRequest request, const QByteArray& method,
                              const std::optional<QByteArray>& body, Duration timeout, std::optional<qint64> maxBodyBytes) {
    Async<HttpAnswer>::Promise promise;
    if (!session) {
        HttpAnswer a;
        a.error = QNetworkReply::UnknownNetworkError;
        promise.resolve(a);
        return promise.future();
    }
    // Credentials never follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = body ? session->sendCustomRequest(request, method, *body)
                                : session->sendCustomRequest(request, method);

    struct Flags {
        bool timedOut = false;
        bool cancelled = false;
        bool tooLarge = false;
        TimerHandle timer;
    };
    auto flags = std::make_shared<Flags>();
    QPointer<QNetworkReply> guard(reply);
    flags->timer = clock.after(timeout, reply, [flags, guard] {
        flags->timedOut = true;
        if (guard) guard->abort();
    });
    promise.onCancel([flags, guard] {
        flags->cancelled = true;
        if (guard) guard->abort();
    });
    if (maxBodyBytes) {
        // Stopped before it is all buffered, so that an outsized answer costs the window neither the
        // copying nor the decoding. A reply reports its whole progress (inflated, when it came compressed)
        // just before it finishes, so an answer that came in whole while the window was busy is seen here
        // too, and left unread. (A bounded read buffer would stop it sooner, but Qt 6.4 corrupts memory when
        // such a reply is aborted.)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [flags, reply, limit = *maxBodyBytes](qint64 received, qint64 total) {
            if ((received <= limit && total <= limit) || flags->tooLarge) return;
            flags->tooLarge = true;
            reply->abort();
        });
    }
    // A reply deleted before it finished (its session went away) still ends the exchange, so that nothing
    // waits for it forever and the callers' continuations are let go.
    QObject::connect(reply, &QObject::destroyed, [promise, flags] {
        flags->timer.cancel();  // the timer's callback holds the flags: let both go
        HttpAnswer a;
        a.error = QNetworkReply::OperationCanceledError;
        promise.resolve(std::move(a));  // ignored after the answer below
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [promise, flags, reply] {
        flags->timer.cancel();
        HttpAnswer a;
        a.cancelled = flags->cancelled;
        a.timedOut = flags->timedOut;
        a.tooLarge = flags->tooLarge;
        a.error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !a.cancelled && !a.timedOut) {
            a.status = status.toInt();
            if (!a.tooLarge) a.body = reply->readAll();
        }
        reply->deleteLater();
        promise.resolve(std::move(a));
    });
    return promise.future();
}

}  // namespace orvelle::services
