#pragma once

#include "core/BrowserReturn.h"
#include "core/Clock.h"
#include "identity/AuthError.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace orvelle::identity {

// The browser leg of an Apple or Google sign-in: opens the login address in the default browser and waits
// on the browser-return rendezvous for the return through the application's URL scheme with a code.
class DefaultBrowserSignIn {
public:
    struct Failure {
        enum class Kind { badLoginURL, browserDidNotOpen };
        Kind kind;
        QString loginURL;  // badLoginURL: the text as given
        bool operator==(const Failure&) const = default;
        QString description() const;
    };
    using Error = std::variant<AuthError, Failure>;
    using Result = std::expected<QString, Error>;
    // Opens a URL and answers, on the context's thread, whether the system accepted it.
    using Opener = std::function<void(const QUrl& url, QObject* context, std::function<void(bool)> answer)>;

    inline static const QString waitKind = QStringLiteral("sign-in");

    DefaultBrowserSignIn(Opener open, BrowserReturn& inbox, Duration timeout);

    // The system's handler for the address: https only, anything else is refused without being opened.
    static void openInDefaultBrowser(const QUrl& url, QObject* context, std::function<void(bool)> answer);

    // Gives the authorisation code. The wait is registered before the browser is asked to open, so a fast
    // return is not missed. Ends with AuthError::cancelled when the wait times out, is replaced by a newer
    // sign-in, or is cancelled (also by the context going away, in which case nothing is called).
    void run(const QString& loginURL, const QString& callbackScheme, QObject* context,
             std::function<void(Result)> done);
    // Cancels a pending wait of this step's kind.
    void cancel() { inbox_.cancel(waitKind); }

    // The return belongs to this sign-in: the callback scheme as written and a non-empty first "code" item.
    static bool accepts(const QString& url, const QString& callbackScheme);
    // The value of the first query item named exactly "code" when it is not empty.
    static std::optional<QString> code(const QString& url);

    BrowserReturn& inbox() const { return inbox_; }
    Duration timeout() const { return timeout_; }

private:
    Opener open_;
    BrowserReturn& inbox_;
    Duration timeout_;
};

}  // namespace orvelle::identity
