#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

namespace orvelle::testing {

// A loopback update server: serves an update feed at /app/appcast.xml and the archives it lists, signed
// with the suite's test key (never a real one). Archives can be served intact, tampered with after
// signing, unsigned, missing (404), cut short (the connection closes halfway through the body),
// redirected off this machine, or followed by bytes without end; so can the feed.
// Runs on its own thread, so a test may wait on the updater with the event loop.
class UpdatePeer {
public:
    // redirected: the archive's address answers 302 to a plain-http address off this machine.
    // relabelled: signed for another build number than the feed states.
    // endless: the archive, then filler until the client hangs up (at most 256 MiB), with no length announced.
    enum class Serve { intact, tampered, unsigned_, missing, truncated, redirected, relabelled, endless };

    struct Release {
        QString build;           // "812"
        QString displayVersion;  // "2.4"
        QString description;
        QString channel;         // empty: the default channel
        bool critical = false;
        // The install tree the archive unpacks to: relative path → content. Paths under bin/ are executable.
        QMap<QString, QByteArray> files;
        Serve serve = Serve::intact;
        qint64 statedLength = 0;  // the length the feed states (any number, to test its reader); 0: the archive's own
    };

    UpdatePeer();
    ~UpdatePeer();
    UpdatePeer(const UpdatePeer&) = delete;
    UpdatePeer& operator=(const UpdatePeer&) = delete;

    QString baseUrl() const;  // "http://127.0.0.1:<port>"
    QString feedUrl() const { return baseUrl() + QStringLiteral("/app/appcast.xml"); }

    void publish(const Release& release);  // adds one item to the feed
    void clear();
    void setFeedStatus(int status);        // 200 unless set
    void setFeedEndless(bool endless);     // the feed, then filler as an endless archive has it
    // The feed's answer announces this length (-1: its own); when that is more than the feed, the rest
    // never comes and the connection stays open until the client hangs up.
    void setFeedAnnouncedLength(qint64 length);
    int requestCount(const QString& path) const;
    qint64 bodyBytesSent() const;          // bytes of response bodies sent so far

    // The suite's test key pair (raw bytes).
    static QByteArray testPublicKey();
    static QByteArray testPrivateKey();
    // A gzip-compressed tar of the files, as the release tools make it from an installed tree: with the
    // install's manifest of them, unless the files hold one.
    static QByteArray makeArchive(const QMap<QString, QByteArray>& files);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvelle::testing
