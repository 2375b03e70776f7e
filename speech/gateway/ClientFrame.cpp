/*
 * Turns a client frame into compact JSON: encode() picks the object() overload for the frame's
 * alternative, and that overload names the type and copies the fields over.
 */
#include "speech/gateway/ClientFrame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvelle::speech {

namespace {

QJsonObject object(const ClientFrame::Auth& f) {
    return {{"type", "auth"}, {"token", f.token}};
}

QJsonObject object(const ClientFrame::Start& f) {
    QJsonObject o{{"type", "start"}, {"utterance_id", f.utteranceID}, {"app", f.app}};
    // Only an absent value is skipped; a string that is present but empty is still sent as "".
    if (f.lang) o.insert("lang", *f.lang);
    if (f.mode != UtteranceMode::dictate) {
        o.insert("mode", toString(f.mode));
        if (f.selection) o.insert("selection", *f.selection);
    }
    if (!f.languages.isEmpty()) o.insert("languages", QJsonArray::fromStringList(f.languages));
    if (!f.languageStyles.isEmpty()) {
        QJsonObject styles;
        for (auto it = f.languageStyles.cbegin(); it != f.languageStyles.cend(); ++it) styles.insert(it.key(), it.value());
        o.insert("language_styles", styles);
    }
    if (f.translateTo) o.insert("translate_to", *f.translateTo);
    return o;
}

QJsonObject object(const ClientFrame::Stop& f) {
    return {{"type", "stop"}, {"utterance_id", f.utteranceID}};
}

QJsonObject object(const ClientFrame::Cancel& f) {
    return {{"type", "cancel"}, {"utterance_id", f.utteranceID}};
}

}  // namespace

QByteArray ClientFrame::encode() const {
    // The overload is chosen at compile time, so an alternative added to the variant does not
    // compile until it has an object() of its own.
    const QJsonObject o = std::visit([](const auto& f) { return object(f); }, value);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace orvelle::speech
