#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QLocalServer;

namespace orvelle::identity {

// How a URL of the application's scheme reaches the running instance: the desktop opens the scheme's
// handler (a second launch of the application) with the URL as its argument; that launch forwards the URL
// over a per-user local socket in a folder of the user's alone and exits. The running instance listens on
// the socket, which only its own user can reach (owner-only file, peer user checked on both ends), and
// hands on URLs whose text starts with exactly "<scheme>:" (letter case included). A line longer than
// `maxUrlLength` bytes, or a peer silent for `idleLimit`, ends the connection.
class UrlSchemeChannel : public QObject {
    Q_OBJECT
public:
    // $XDG_RUNTIME_DIR when it is a folder of this user's alone; otherwise "orvelle-<uid>" in the
    // temporary folder, made owner-only, and none when that one is not the user's alone.
    static std::optional<QString> privateFolder();
    // The socket's path for this user; empty when there is no private folder (nothing listens then).
    static QString defaultSocketPath();

    // The idle limit runs on `clock`.
    UrlSchemeChannel(QString scheme, Clock& clock, QObject* parent = nullptr);
    ~UrlSchemeChannel() override;

    // Starts listening; false when another instance already listens there (or the socket cannot be made).
    bool listen(const QString& socketPath = defaultSocketPath());
    QString socketPath() const;

    // The second launch's side: hands the URL text to the running instance; false when none of this user
    // listens there.
    static bool forward(const QString& urlText, const QString& socketPath = defaultSocketPath(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(2));

    static constexpr qsizetype maxUrlLength = 8192;
    static constexpr Duration idleLimit = std::chrono::seconds(5);

signals:
    // A URL of the scheme, as the second launch was given it: the text itself, since a QUrl would change
    // the letter case of its scheme and host.
    void urlArrived(const QString& url);

private:
    void accept();

    QString scheme_;
    Clock& clock_;
    QLocalServer* server_;
};

}  // namespace orvelle::identity
