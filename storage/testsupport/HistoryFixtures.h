/*
 * Gives history tests a device sealing over an in-memory keychain, ready-made dictation records,
 * and a wrapper that makes one chosen seal call fail. A test can use the fixture's sealing
 * directly, or wrap it first to see what its caller does when sealing is refused partway through.
 */
#pragma once

#include "platform/InMemoryKeychainBackend.h"
#include "storage/DeviceHistorySealing.h"
#include "storage/HistoryRecord.h"
#include "testing/QtPrinters.h"

#include <memory>

namespace orvelle::storage::testsupport {

// A device sealing over an in-memory keychain, with the keychain kept for the test to inspect.
struct SealingFixture {
    std::shared_ptr<platform::InMemoryKeychainBackend> keychain = std::make_shared<platform::InMemoryKeychainBackend>();
    // Members initialise in declaration order, so this must stay below keychain and above sealing.
    SecureStore secureStore{keychain, SharedIdentifiers::application()};
    std::shared_ptr<DeviceHistorySealing> sealing = std::make_shared<DeviceHistorySealing>(secureStore);

    // Equals what keychainAccount gives for "history.key": orvelle.state, then .keychain., then
    // the name.
    static QString keyAccount() { return QStringLiteral("orvelle.state.keychain.history.key"); }
};

// Each call draws a new UUID, so two records with equal arguments are still distinct.
inline HistoryRecord makeRecord(const QString& user, double timestamp, const QString& response,
                                std::optional<QString> application = QStringLiteral("Notes")) {
    return HistoryRecord(QUuid::createUuid(), user, timestamp, std::move(application), response,
                         HistoryRecord::Kind::dictation, std::nullopt, std::nullopt, LanguageTag(QStringLiteral("en")));
}

}  // namespace orvelle::storage::testsupport

namespace orvelle::storage::testsupport {

// A sealing that passes through to another one but fails the seal call with a chosen number.
struct ControlledSealing final : HistorySealing {
    explicit ControlledSealing(std::shared_ptr<const HistorySealing> inner) : inner(std::move(inner)) {}
    std::expected<void, SealingError> sealInto(QByteArrayView plain, QByteArray& out) const override {
        // The count rises before the comparison, so calls are numbered from 1: with failSealAt at
        // 2, the second call is refused and the third passes through again. The default of -1
        // matches none.
        if (++seals == failSealAt) return std::unexpected(SealingError(OtherSealingError{QStringLiteral("refused by the test")}));
        return inner->sealInto(plain, out);
    }
    std::expected<void, SealingError> openInto(QByteArrayView sealed, QByteArray& out) const override {
        return inner->openInto(sealed, out);
    }
    std::expected<void, SealingError> openInPlace(QByteArray& bytes) const override { return inner->openInPlace(bytes); }
    QByteArray fingerprint(QByteArrayView sealed) const override { return inner->fingerprint(sealed); }
    std::shared_ptr<const HistorySealing> inner;
    mutable int seals = 0;
    int failSealAt = -1;
};

}  // namespace orvelle::storage::testsupport
