/*
 * Keeps the identity tokens as one JSON item in the keychain and answers the identity library's
 * get and set requests from it. read(), write() and remove() do the keychain work under one lock
 * and return typed failures. The recording variants wrap them and remember the latest failure
 * under a second lock, and get() and set() go through those, so the repository can later ask why
 * tokens were not read or saved.
 */
#include "identity/KeychainTokenStore.h"

#include "core/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvelle::identity {

using quorrel::QUORStoredTokens;
using quorrel::QUORTokenSource;
using namespace platform::keychain_status;

namespace {

// Keeps both the typed error and its text: set() hands the first to the library, and the second is
// for logs.
PersistenceFailure keychainFailure(platform::OSStatus status) {
    const KeychainError error = KeychainError::unhandled(status);
    return PersistenceFailure{error, error.description()};
}

}  // namespace

KeychainTokenStore::KeychainTokenStore(std::shared_ptr<platform::KeychainBackend> keychain, QString account)
    : keychain_(std::move(keychain)), account_(std::move(account)) {}

QByteArray KeychainTokenStore::encode(const QUORStoredTokens& tokens) {
    QJsonObject o{{QStringLiteral("token"), QString::fromStdString(tokens.token)},
                  {QStringLiteral("refreshToken"), QString::fromStdString(tokens.refreshToken)},
                  {QStringLiteral("tokenExpirationInstant"), qint64(tokens.tokenExpirationInstant)}};
    // An unknown source writes no key at all, which decode() reads back as none.
    if (tokens.source)
        o.insert(QStringLiteral("source"), *tokens.source == QUORTokenSource::EXCHANGE ? QStringLiteral("exchange")
                                                                                       : QStringLiteral("standard"));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::expected<QUORStoredTokens, QString> KeychainTokenStore::decode(const QByteArray& data) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::unexpected(QStringLiteral("the stored tokens are not a JSON object"));
    const QJsonObject o = doc.object();
    const auto token = json::string(o.value(QLatin1String("token")));
    const auto refresh = json::string(o.value(QLatin1String("refreshToken")));
    const auto expiry = json::integer(o.value(QLatin1String("tokenExpirationInstant")));
    // A key of the wrong type counts as missing: an expiry written as the text "5" instead of the
    // number 5 fails here.
    if (!token || !refresh || !expiry)
        return std::unexpected(QStringLiteral("the stored tokens lack a required key"));
    QUORStoredTokens tokens{token->toStdString(), refresh->toStdString(), *expiry, std::nullopt};
    // Any other "source" text reads as none, not as a failure.
    const auto source = json::string(o.value(QLatin1String("source")));
    if (source == QLatin1String("standard")) tokens.source = QUORTokenSource::STANDARD;
    else if (source == QLatin1String("exchange")) tokens.source = QUORTokenSource::EXCHANGE;
    return tokens;
}

std::expected<std::optional<QUORStoredTokens>, PersistenceFailure> KeychainTokenStore::read() {
    std::lock_guard lock(operations_);
    const platform::KeychainCopy copy = keychain_->copy(account_);
    // A missing item is the normal signed-out state, so it is an empty success and not a failure.
    if (copy.status == itemNotFound) return std::nullopt;
    if (copy.status != success) return std::unexpected(keychainFailure(copy.status));
    if (!copy.data) return std::nullopt;
    auto tokens = decode(*copy.data);
    // Damaged content is no keychain error, so the failure carries text but no status.
    if (!tokens) return std::unexpected(PersistenceFailure{std::nullopt, tokens.error()});
    return std::optional(*tokens);
}

std::expected<void, PersistenceFailure> KeychainTokenStore::write(const std::optional<QUORStoredTokens>& tokens) {
    // Must come before the lock is taken: remove() locks the same non-recursive mutex and would
    // deadlock.
    if (!tokens) return remove();
    const QByteArray data = encode(*tokens);
    std::lock_guard lock(operations_);
    // Replaced in one step: the old item stays until the new content is in place.
    platform::OSStatus status = keychain_->update(account_, data);
    if (status == itemNotFound) {
        status = keychain_->add(account_, data);
        // The lock covers this object only, so an item can still appear from elsewhere between the
        // update and the add; the content then goes into that item.
        if (status == duplicateItem) status = keychain_->update(account_, data);
    }
    if (status != success) return std::unexpected(keychainFailure(status));
    return {};
}

std::expected<void, PersistenceFailure> KeychainTokenStore::remove() {
    std::lock_guard lock(operations_);
    const platform::OSStatus status = keychain_->remove(account_);
    // Removing what is not there leaves the wanted state, so clearing twice succeeds.
    if (status != success && status != itemNotFound) return std::unexpected(keychainFailure(status));
    return {};
}

std::optional<QUORStoredTokens> KeychainTokenStore::readRecordingFailure() {
    auto result = read();
    // Taken after read() has released its own lock, so the two mutexes are never held together.
    std::lock_guard lock(failures_);
    if (!result) {
        readFailure_ = result.error();
        return std::nullopt;
    }
    // A successful read, even one that finds nothing, wipes the older failure; readFailure()
    // therefore describes the latest recorded read.
    readFailure_.reset();
    return *result;
}

std::expected<void, PersistenceFailure> KeychainTokenStore::writeRecordingFailure(
    const std::optional<QUORStoredTokens>& tokens) {
    auto result = write(tokens);
    std::lock_guard lock(failures_);
    if (result) writeFailure_.reset();
    else writeFailure_ = result.error();
    return result;
}

std::optional<PersistenceFailure> KeychainTokenStore::readFailure() const {
    std::lock_guard lock(failures_);
    return readFailure_;
}

std::optional<PersistenceFailure> KeychainTokenStore::writeFailure() const {
    std::lock_guard lock(failures_);
    return writeFailure_;
}

void KeychainTokenStore::get(quorrel::QUORHostCompletion<std::optional<QUORStoredTokens>> completion) {
    // Completes before returning, on the calling thread; a failed read reaches the library as
    // none.
    completion(readRecordingFailure());
}

void KeychainTokenStore::set(std::optional<QUORStoredTokens> tokens, quorrel::QUORHostCompletion<void> completion) {
    auto result = writeRecordingFailure(tokens);
    if (result) {
        completion({});
        return;
    }
    // The library must not believe tokens are kept that are not.
    const KeychainError error = result.error().keychain.value_or(KeychainError::unhandled(ioError));
    // The typed error travels inside the exception pointer, so the repository can rethrow it and
    // tell a locked keyring from a missing one by its status.
    completion(std::unexpected(std::make_exception_ptr(error)));
}

}  // namespace orvelle::identity
