/*
 * Turns named secrets into keychain calls and folds the backend's status codes into results a
 * caller can branch on. An item name becomes an account through identifiers_ before it reaches
 * backend_, so the same name under another key namespace is a different item. Absence is an
 * ordinary answer here, while other unexpected statuses are logged and passed back. Nothing is
 * remembered between calls, so a read followed by a write is two separate keychain operations.
 */
#include "storage/SecureStore.h"

#include "platform/SecretServiceKeychainBackend.h"
#include "storage/StorageLog.h"

namespace orvelle::storage {

using namespace platform::keychain_status;

// The access group is passed on for the shared scope alone; appOnly hands the backend an empty
// optional.
std::shared_ptr<KeychainBackend> makeKeychainBackend(const SharedIdentifiers& identifiers, const QString& service,
                                                     KeychainScope scope) {
    return std::make_shared<platform::SecretServiceKeychainBackend>(
        service, scope == KeychainScope::shared ? std::optional(identifiers.keychainAccessGroup) : std::nullopt);
}

std::optional<OSStatus> SecureStoreResult::failureStatus() const {
    if (auto* f = std::get_if<Failed>(&value)) return f->status;
    return std::nullopt;
}

SecureStore::SecureStore(std::shared_ptr<KeychainBackend> backend, SharedIdentifiers identifiers)
    : backend_(std::move(backend)), identifiers_(std::move(identifiers)) {}

std::expected<std::optional<QByteArray>, OSStatus> SecureStore::readItem(const QString& name) const {
    const platform::KeychainCopy answer = backend_->copy(identifiers_.keychainAccount(name));
    if (answer.status == success) return answer.data;
    // Absence is a success holding an empty optional, so testing the expected itself does not tell
    // whether the item exists.
    if (answer.status == itemNotFound) return std::optional<QByteArray>{};
    ORV_LOG_ERROR(secureStore) << "keychain read failed: " << answer.status;
    return std::unexpected(answer.status);
}

std::optional<QByteArray> SecureStore::read(const QString& name) const {
    auto r = readItem(name);
    // r tests for a failed read, not for a present item; *r may itself be empty.
    return r ? *r : std::nullopt;
}

SecureStoreResult SecureStore::write(const QByteArray& data, const QString& name) const {
    const QString account = identifiers_.keychainAccount(name);
    const OSStatus added = backend_->add(account, data);
    if (added == success) return SecureStoreResult::stored();
    // Adding comes first, so a new item costs one backend call and an existing one costs two, with
    // no prior read.
    if (added == duplicateItem) {
        const OSStatus updated = backend_->update(account, data);
        if (updated == success) return SecureStoreResult::stored();
        ORV_LOG_ERROR(secureStore) << "keychain overwrite failed: " << updated;
        return SecureStoreResult::failed(updated);
    }
    ORV_LOG_ERROR(secureStore) << "keychain insert failed: " << added;
    return SecureStoreResult::failed(added);
}

SecureStoreResult SecureStore::add(const QByteArray& data, const QString& name) const {
    const OSStatus added = backend_->add(identifiers_.keychainAccount(name), data);
    if (added == success) return SecureStoreResult::stored();
    // A duplicate is an expected answer for an add-only call, so it is returned as a failure but
    // kept out of the log.
    if (added != duplicateItem) ORV_LOG_ERROR(secureStore) << "keychain insert failed: " << added;
    return SecureStoreResult::failed(added);
}

SecureStoreResult SecureStore::remove(const QString& name) const {
    const OSStatus status = backend_->remove(identifiers_.keychainAccount(name));
    // Removing an absent item counts as success, which makes repeated removal harmless.
    if (status == success || status == itemNotFound) return SecureStoreResult::stored();
    ORV_LOG_ERROR(secureStore) << "keychain removal failed: " << status;
    return SecureStoreResult::failed(status);
}

KeychainReachability SecureStore::probeReachability() const {
    const OSStatus status = backend_->copy(identifiers_.keychainAccount(QStringLiteral("reachability.probe"))).status;
    switch (status) {
    case success:
    // A missing probe item still proves that the keychain answered, so the probe needs no item
    // written beforehand.
    case itemNotFound: return {KeychainReachability::Case::reachable};
    case missingEntitlement:
        ORV_LOG_ERROR(secureStore) << "shared keychain access group refused: missing entitlement, status " << status
                                   << " — check code signing and the target's entitlements, not Full Access";
        return {KeychainReachability::Case::missingEntitlement};
    case notAvailable: return {KeychainReachability::Case::unavailable};
    default:
        ORV_LOG_ERROR(secureStore) << "unclassified keychain probe status: " << status;
        // The raw status travels with unknown; the other outcomes leave it at 0, which matters
        // because equality compares both fields.
        return {KeychainReachability::Case::unknown, status};
    }
}

}  // namespace orvelle::storage
