#pragma once

#include <QString>

namespace orvelle::storage {

// The names under which the application's stores find shared state, and the key and notification
// names derived from them, so every store spells them the same way.
struct SharedIdentifiers {
    QString appGroupID;
    QString keychainAccessGroup;
    QString darwinNotificationName;  // the cross-process "shared state changed" signal
    QString keyNamespace;

    bool operator==(const SharedIdentifiers&) const = default;

    QString commandNotificationName() const { return darwinNotificationName + QStringLiteral(".command"); }
    QString commandKey() const { return keyNamespace + QStringLiteral(".command.v1"); }
    QString snapshotKey() const { return keyNamespace + QStringLiteral(".snapshot.v1"); }
    QString cacheKey(const QString& name) const { return keyNamespace + QStringLiteral(".cache.") + name; }
    QString keychainAccount(const QString& keyName) const { return keyNamespace + QStringLiteral(".keychain.") + keyName; }

    // The application's own identifiers.
    static SharedIdentifiers application();
};

}  // namespace orvelle::storage
