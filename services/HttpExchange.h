#pragma once

#include "core/Clock.h"
#include "services/Async.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <optional>

namespace orvelle {

// What came back from one HTTP request.
struct HttpAnswer {
    std::optional<int> status;  // absent when no HTTP answer arrived
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool timedOut = false;
    bool cancelled = false;  // the caller cancelled

    bool isHttp() const { return status.has_value(); }
    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
};

// Sends one request through the session, with the body when there is one, and ends it after `timeout`
// on `clock`. A redirect is followed only within the request's origin. Cancelling the result aborts the
// request. A missing session gives a non-HTTP answer at once.
Async<HttpAnswer> performHttp(Clock& clock, QNetworkAccessManager* session, QNetworkRequest request, const QByteArray& method,
                              const std::optional<QByteArray>& body, Duration timeout);

}  // namespace orvelle
