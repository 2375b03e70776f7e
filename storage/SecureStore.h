#pragma once

#include "platform/KeychainBackend.h"
#include "storage/SharedIdentifiers.h"

#include <QByteArray>

#include <expected>
#include <memory>
#include <optional>
#include <variant>

namespace orvelle::storage {

using platform::KeychainBackend;
using platform::OSStatus;

enum class KeychainScope { shared, appOnly };

// The application's keychain service name.
inline QString applicationKeychainService() { return QStringLiteral("com.tarnwick.orvelle.session"); }

// The desktop keychain backend for the application's identifiers, service and scope.
std::shared_ptr<KeychainBackend> makeKeychainBackend(const SharedIdentifiers& identifiers, const QString& service,
                                                     KeychainScope scope);

// What write and remove answer.
struct SecureStoreResult {
    struct Stored {
        bool operator==(const Stored&) const = default;
    };
    struct Failed {
        OSStatus status;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Failed, Stored> value;

    static SecureStoreResult stored() { return {Stored{}}; }
    static SecureStoreResult failed(OSStatus s) { return {Failed{s}}; }
    bool isStored() const { return std::holds_alternative<Stored>(value); }
    std::optional<OSStatus> failureStatus() const;
    bool operator==(const SecureStoreResult&) const = default;
};

struct KeychainReachability {
    enum class Case { unknown, reachable, unavailable, missingEntitlement };
    Case kind = Case::reachable;
    OSStatus status = 0;  // only for `unknown`
    bool operator==(const KeychainReachability&) const = default;
};

// Small secrets as keychain items under "<namespace>.keychain.<name>". No cache, no lock.
class SecureStore {
public:
    SecureStore(std::shared_ptr<KeychainBackend> backend, SharedIdentifiers identifiers);

    // Bytes, or nothing both for an absent item and a failed read (which is logged).
    std::optional<QByteArray> read(const QString& name) const;
    // The same read with a failure kept apart from an absent item: nullopt inside means absent.
    std::expected<std::optional<QByteArray>, OSStatus> readItem(const QString& name) const;
    // Adds, and replaces the bytes of an existing item.
    SecureStoreResult write(const QByteArray& data, const QString& name) const;
    // Adds only: an existing item is left as it is and answers failed(duplicateItem).
    SecureStoreResult add(const QByteArray& data, const QString& name) const;
    SecureStoreResult remove(const QString& name) const;
    KeychainReachability probeReachability() const;

    const SharedIdentifiers& identifiers() const { return identifiers_; }

private:
    std::shared_ptr<KeychainBackend> backend_;
    SharedIdentifiers identifiers_;
};

}  // namespace orvelle::storage
