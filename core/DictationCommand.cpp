/*
 * Converts dictation commands to JSON and back, and defines when two commands are equal. An intent
 * is written as an object with one case key whose value is an object holding that case's fields.
 * toJson() nests the result of intentToJson() under "intent", and fromJson() checks the outer
 * fields before it hands that nested object to intentFromJson(). Text is compared through
 * text::equal, not QString's own operator.
 */
#include "core/DictationCommand.h"

#include "core/Json.h"
#include "core/Text.h"


namespace orvelle {

namespace {

// Two absent values are equal, while an absent value and an empty string are not. Once the first
// check has passed, testing a alone is enough before both are dereferenced.
bool equalOptional(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || text::equal(*a, *b);
}

const QString kStart = QStringLiteral("start");
const QString kRewrite = QStringLiteral("rewrite");
const QString kStop = QStringLiteral("stop");
const QString kCancel = QStringLiteral("cancel");

}  // namespace

bool operator==(const CommandID& a, const CommandID& b) { return text::equal(a.rawValue, b.rawValue); }
// Ids that operator== treats as equal must hash alike, or lookups in a QHash would miss them, so
// text::canonicalHash and text::equal have to follow the same rule.
std::size_t qHash(const CommandID& id, std::size_t seed) { return text::canonicalHash(id.rawValue) ^ seed; }

bool operator==(const DictationCommand::Start& a, const DictationCommand::Start& b) { return equalOptional(a.tone, b.tone); }
bool operator==(const DictationCommand::Rewrite& a, const DictationCommand::Rewrite& b) {
    return equalOptional(a.tone, b.tone) && text::equal(a.selection, b.selection);
}
bool operator==(const DictationCommand& a, const DictationCommand& b) {
    return a.version == b.version && text::equal(a.requestID, b.requestID) && a.issuedAt == b.issuedAt &&
           a.intent == b.intent;
}

QJsonObject DictationCommand::intentToJson(const Intent& intent) {
    auto withTone = [](const std::optional<QString>& tone) {
        QJsonObject o;
        // An absent tone leaves the key out instead of writing null, so a start without a tone
        // becomes {"start":{}}.
        if (tone) o.insert(QStringLiteral("tone"), *tone);
        return o;
    };
    if (auto s = std::get_if<Start>(&intent)) return {{kStart, withTone(s->tone)}};
    if (auto r = std::get_if<Rewrite>(&intent)) {
        QJsonObject body = withTone(r->tone);
        body.insert(QStringLiteral("selection"), r->selection);
        return {{kRewrite, body}};
    }
    if (std::holds_alternative<Stop>(intent)) return {{kStop, QJsonObject()}};
    // Cancel is what remains after the three tests above, so a new Intent alternative needs its
    // own branch before this line or it would be written as a cancel.
    return {{kCancel, QJsonObject()}};
}

std::optional<DictationCommand::Intent> DictationCommand::intentFromJson(const QJsonObject& o, QString* error) {
    int present = 0;
    QString which;
    for (const QString& key : {kStart, kRewrite, kStop, kCancel})
        if (o.contains(key)) {
            ++present;
            which = key;
        }
    // Only the four known keys are counted: {"stop":{},"cancel":{}} gives 2 and {} gives 0, both
    // refused, while an unknown key beside a known one is ignored.
    if (present != 1) {
        if (error) *error = QStringLiteral("Invalid number of keys found, expected one.");
        return std::nullopt;
    }
    const QJsonValue v = o.value(which);
    // From here on a failure returns nothing and leaves error untouched; only the key count sets a
    // message.
    if (!v.isObject()) return std::nullopt;
    const QJsonObject body = v.toObject();
    std::optional<QString> tone;
    if (which == kStart || which == kRewrite)
        if (!json::optionalField(body, QStringLiteral("tone"), tone, json::string)) return std::nullopt;
    if (which == kStart) return Start{tone};
    if (which == kRewrite) {
        // Unlike the tone, the selection is required: a missing one fails the whole intent, while
        // an empty string is accepted.
        const auto selection = json::string(body.value(QStringLiteral("selection")));
        if (!selection) return std::nullopt;
        return Rewrite{tone, *selection};
    }
    if (which == kStop) return Stop{};
    return Cancel{};
}

QJsonObject DictationCommand::toJson() const {
    return {
        {QStringLiteral("version"), QJsonValue(qint64(version))},
        {QStringLiteral("requestID"), requestID},
        {QStringLiteral("issuedAt"), json::fromSecondsSince1970(issuedAt)},
        {QStringLiteral("intent"), intentToJson(intent)},
    };
}

std::optional<DictationCommand> DictationCommand::fromJson(const QJsonObject& o) {
    const auto version = json::integer(o.value(QStringLiteral("version")));
    const auto request = json::string(o.value(QStringLiteral("requestID")));
    const auto issued = json::secondsSince1970(o.value(QStringLiteral("issuedAt")));
    const QJsonValue intentValue = o.value(QStringLiteral("intent"));
    // The version only has to be an integer here; it is not compared with currentVersion, so
    // direct callers must judge it themselves.
    if (!version || !request || !issued || !intentValue.isObject()) return std::nullopt;
    auto intent = intentFromJson(intentValue.toObject());
    if (!intent) return std::nullopt;
    DictationCommand c(*request, *issued, std::move(*intent));
    // The constructor leaves version at currentVersion, so the decoded number has to be put in
    // afterwards.
    c.version = *version;
    return c;
}

std::optional<QByteArray> DictationCommand::encoded() const { return encodeCompact(toJson(), issuedAt.isValid()); }

std::expected<DictationCommand, SnapshotDecodeError> DictationCommand::decode(const QByteArray& data) {
    return decodeVersioned<DictationCommand>(data);
}

}  // namespace orvelle
