#pragma once

#include "testing/LoopbackHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <chrono>
#include <mutex>

namespace orvelle::testing {

// The preferences resource of the control plane behind a loopback server, as a service written apart
// from this program would keep it. GET gives the stored document; PUT must carry a bearer token, a JSON
// content type and a body that is exactly {"config": {...}}, and stores that configuration as sent;
// anything else is refused with 422 and noted. It never echoes the request back unchecked. The
// persona answers with a few tones; every other path is 404.
class PreferencesDocumentPeer {
public:
    // `config`: the stored configuration's JSON text (an object).
    PreferencesDocumentPeer(LoopbackHttpServer& server, const QByteArray& config);
    // The server outlives the peer in a fixture: it must stop calling into it.
    ~PreferencesDocumentPeer();

    // The stored configuration as compact JSON text with sorted keys.
    QByteArray storedConfig() const;
    // The bodies of the accepted saves, in order.
    QList<QByteArray> saves() const;
    // What the refused requests did wrong.
    QStringList violations() const;
    // The document's GET answers after this long.
    void delayDocument(std::chrono::milliseconds delay);
    // The next `count` reads of the document answer with `status`.
    void failDocument(int status, int count);

    // Compact JSON text with sorted keys of an object given as text; empty when it is not one.
    static QByteArray canonical(const QByteArray& objectText);

private:
    HttpReply handle(const HttpRequest& request);
    HttpReply save(const HttpRequest& request);
    HttpReply document() const;

    LoopbackHttpServer& server_;
    mutable std::mutex mutex_;
    QByteArray config_;
    QList<QByteArray> saves_;
    QStringList violations_;
    std::chrono::milliseconds documentDelay_{0};
    int documentStatus_ = 200;
    int documentFailures_ = 0;
};

}  // namespace orvelle::testing
