#pragma once

#include "platform/KeychainBackend.h"

#include <QHash>
#include <QStringList>

#include <mutex>

namespace orvelle::platform {

// A keychain in memory for unit tests; a test can make any operation answer a chosen status and read
// the calls that were made.
class InMemoryKeychainBackend final : public KeychainBackend {
public:
    OSStatus add(const QString& account, const QByteArray& data) override;
    OSStatus update(const QString& account, const QByteArray& data) override;
    KeychainCopy copy(const QString& account) override;
    OSStatus remove(const QString& account) override;

    // Forced answers (nullopt: behave normally). `copyStatus` applies to every account.
    std::optional<OSStatus> addStatus, updateStatus, copyStatus, removeStatus;
    // Forced copy answer for one account only (the probe account, say).
    QHash<QString, OSStatus> copyStatusFor;

    QStringList calls() const;  // "add:<account>", "update:<account>", ...
    std::optional<QByteArray> item(const QString& account) const;
    void setItem(const QString& account, const QByteArray& data);

private:
    mutable std::mutex mutex_;
    QHash<QString, QByteArray> items_;
    QStringList calls_;
};

}  // namespace orvelle::platform
