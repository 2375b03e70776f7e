#pragma once

#include "testing/LoopbackHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <chrono>
#include <deque>
#include <mutex>

namespace orvelle::testing {

// A loopback analytics ingestion service: takes gzip or plain JSON batches posted to "/v1/batch", answers
// {"accepted": n} and records every accepted batch. Scripted failures answer the next attempts instead
// (a status, a body that is not the answer, a dropped connection), and those batches are not recorded.
class IngestionPeer {
public:
    IngestionPeer();
    QString baseUrl() const { return server_.baseUrl(); }

    // The next `times` attempts get this reply and are not recorded.
    void failNext(HttpReply reply, int times = 1);
    // While offline every attempt loses its connection unanswered.
    void setOffline(bool offline);

    // Accepted batch bodies (decoded), in arrival order.
    QList<QJsonObject> batches() const;
    // Their records, in order; events and people updates.
    QList<QJsonObject> records() const;
    QList<QJsonObject> events() const;
    QList<QJsonObject> peopleUpdates() const;
    QStringList eventNames() const;
    // Events once per "$insert_id", as the service keeps them.
    QList<QJsonObject> uniqueEvents() const;
    // The raw bodies of every accepted batch, decompressed, for scans of what left the machine.
    QList<QByteArray> rawBodies() const;

    int attempts() const;
    bool sawCompressedBody() const;

    // Runs the caller's event loop until at least n records were accepted.
    bool waitForRecords(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForAttempts(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    HttpReply answer(const HttpRequest& request);

    LoopbackHttpServer server_;
    mutable std::mutex mutex_;
    std::deque<HttpReply> failures_;
    QList<QJsonObject> batches_;
    QList<QByteArray> bodies_;
    int attempts_ = 0;
    bool offline_ = false;
    bool compressed_ = false;
};

}  // namespace orvelle::testing
