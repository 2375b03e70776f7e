#pragma once

#include "identity/LastKnownUserStoring.h"

#include <QString>

namespace orvelle { class UserDefaults; }
namespace orvelle::identity {


// The last known user as UTF-8 JSON data in the user defaults ("identity.lastKnownUser.v1").
class DefaultsLastKnownUser final : public LastKnownUserStoring {
public:
    inline static const QString standardKey = QStringLiteral("identity.lastKnownUser.v1");

    DefaultsLastKnownUser(UserDefaults& defaults, QString key) : defaults_(defaults), key_(std::move(key)) {}

    std::optional<AuthUser> load() const override;
    void save(const AuthUser& user) override;
    void clear() override;

private:
    UserDefaults& defaults_;
    QString key_;
};

}  // namespace orvelle::identity
