/*
 * Keeps items in a hash and answers with keychain status codes. Each of the four keychain
 * operations locks, logs its call, and returns a forced status if one is set before it touches the
 * items. A forced failure therefore shows up in the log but changes nothing, and a forced success
 * stores nothing either. Seeding and inspecting items directly bypasses both the log and the
 * forced answers.
 */
#include "platform/InMemoryKeychainBackend.h"

namespace orvelle::platform {

using namespace keychain_status;

OSStatus InMemoryKeychainBackend::add(const QString& account, const QByteArray& data) {
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("add:") + account;
    if (addStatus) return *addStatus;
    // An existing item keeps its data; replacing it takes update(), which in turn refuses an
    // account that is absent.
    if (items_.contains(account)) return duplicateItem;
    items_.insert(account, data);
    return success;
}

OSStatus InMemoryKeychainBackend::update(const QString& account, const QByteArray& data) {
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("update:") + account;
    if (updateStatus) return *updateStatus;
    if (!items_.contains(account)) return itemNotFound;
    items_.insert(account, data);
    return success;
}

KeychainCopy InMemoryKeychainBackend::copy(const QString& account) {
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("copy:") + account;
    // The answer for a single account is looked up first, so it wins over the general one.
    if (auto it = copyStatusFor.constFind(account); it != copyStatusFor.cend()) return {*it, std::nullopt};
    if (copyStatus) return {*copyStatus, std::nullopt};
    if (auto it = items_.constFind(account); it != items_.cend()) return {success, *it};
    return {itemNotFound, std::nullopt};
}

OSStatus InMemoryKeychainBackend::remove(const QString& account) {
    std::lock_guard lock(mutex_);
    // Logged as "delete:", unlike the method's name, so expectations on the log must use that
    // word.
    calls_ << QStringLiteral("delete:") + account;
    if (removeStatus) return *removeStatus;
    return items_.remove(account) ? success : itemNotFound;
}

QStringList InMemoryKeychainBackend::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::optional<QByteArray> InMemoryKeychainBackend::item(const QString& account) const {
    std::lock_guard lock(mutex_);
    if (auto it = items_.constFind(account); it != items_.cend()) return *it;
    return std::nullopt;
}

void InMemoryKeychainBackend::setItem(const QString& account, const QByteArray& data) {
    std::lock_guard lock(mutex_);
    items_.insert(account, data);
}

}  // namespace orvelle::platform
