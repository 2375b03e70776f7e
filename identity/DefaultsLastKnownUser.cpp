/*
 * Keeps one user as a compact JSON object under a single key of the user defaults. load() gives
 * either a complete user or nothing, so callers never see a half-read record. Nothing is cached:
 * each call goes to the defaults.
 */
#include "identity/DefaultsLastKnownUser.h"

#include "core/Json.h"
#include "core/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvelle::identity {

std::optional<AuthUser> DefaultsLastKnownUser::load() const {
    const auto data = defaults_.data(key_);
    if (!data) return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const auto id = json::string(o.value(QLatin1String("id")));
    const auto email = json::string(o.value(QLatin1String("email")));
    const auto isGuest = json::boolean(o.value(QLatin1String("isGuest")));
    // An empty id is refused because AuthUser promises a non-empty one; an empty email is let
    // through.
    if (!id || !email || !isGuest || id->isEmpty()) return std::nullopt;
    AuthUser user{*id, *email, std::nullopt, std::nullopt, *isGuest};
    // When a name field cannot be read, the whole record is rejected, not just the name.
    if (!json::optionalField(o, QStringLiteral("firstName"), user.firstName, json::string)) return std::nullopt;
    if (!json::optionalField(o, QStringLiteral("lastName"), user.lastName, json::string)) return std::nullopt;
    return user;
}

void DefaultsLastKnownUser::save(const AuthUser& user) {
    QJsonObject o{{QStringLiteral("id"), user.id},
                  {QStringLiteral("email"), user.email},
                  {QStringLiteral("isGuest"), user.isGuest}};
    // Absent names are not written, so load() gives them back as absent and not as empty strings.
    if (user.firstName) o.insert(QStringLiteral("firstName"), *user.firstName);
    if (user.lastName) o.insert(QStringLiteral("lastName"), *user.lastName);
    defaults_.setData(key_, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void DefaultsLastKnownUser::clear() { defaults_.remove(key_); }

}  // namespace orvelle::identity
