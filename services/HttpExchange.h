#pragma once

#include "core/Async.h"
#include "core/Clock.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <optional>

namespace orvelle::services {

// What came back from one HTTP request.
struct HttpAnswer {
    std::optional<int> status;  // absent when no HTTP answer arrived
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool timedOut = false;
    bool cancelled = false;  // the caller cancelled
    bool tooLarge = false;   // the body outgrew its bound and was not read; the status is kept

    bool isHttp() const { return status.has_value(); }
    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
};

// Sends one request through the session, with the body when there is one, and ends it after `timeout`
// on `clock`. A redirect is followed only within the request's origin. Cancelling the result aborts the
// request. A missing session gives a non-HTTP answer at once. With `maxBodyBytes`, an answer announced or
// found to be larger is aborted as soon as that shows, and comes back `tooLarge` without its body.
Async<HttpAnswer> performHttp(Clock& clock, QNetworkAccessManager* session, QNetworkRequest request, const QByteArray& method,
                              const std::optional<QByteArray>& body, Duration timeout,
                              std::optional<qint64> maxBodyBytes = std::nullopt);

}  // namespace orvelle::services
