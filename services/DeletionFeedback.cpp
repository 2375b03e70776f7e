/*
 * Maps the survey's reasons to wire names, labels and follow-up questions, and builds the JSON
 * body that carries the answer. The wire name from toString is the one source for both directions:
 * enumFromString searches with it and jsonBody writes it. detailPrompt doubles as the rule for
 * whether a typed detail is sent.
 */
#include "services/DeletionFeedback.h"

#include "core/Text.h"
#include "services/JsonReader.h"

#include <QJsonObject>

namespace orvelle::services {

QString toString(DeletionReason reason) {
    switch (reason) {
    case DeletionReason::notUsing: return QStringLiteral("not_using");
    case DeletionReason::notAccurate: return QStringLiteral("not_accurate");
    case DeletionReason::tooExpensive: return QStringLiteral("too_expensive");
    case DeletionReason::switchingApp: return QStringLiteral("switching_app");
    case DeletionReason::notExpected: return QStringLiteral("not_expected");
    case DeletionReason::other: break;
    }
    // Reached through the break for `other`, and also by a value outside the enum, so the result
    // is never an empty name.
    return QStringLiteral("other");
}

std::optional<DeletionReason> enumFromString(QStringView text, std::type_identity<DeletionReason>) {
    // Reverses toString by trying each case, so a reason left out of allCases could be written but
    // not read back. The match is exact: "Other" gives nullopt.
    for (DeletionReason r : DeletionReasons::allCases)
        if (toString(r) == text) return r;
    return std::nullopt;
}

QString label(DeletionReason reason) {
    switch (reason) {
    case DeletionReason::notUsing: return QStringLiteral("I don\u2019t use it enough");
    case DeletionReason::notAccurate: return QStringLiteral("Not satisfied with the dictation quality");
    case DeletionReason::tooExpensive: return QStringLiteral("It\u2019s too expensive");
    case DeletionReason::switchingApp: return QStringLiteral("I\u2019m using a different app");
    case DeletionReason::notExpected: return QStringLiteral("Wasn\u2019t what I was expecting");
    case DeletionReason::other: break;
    }
    return QStringLiteral("Something else");
}

std::optional<QString> detailPrompt(DeletionReason reason) {
    if (reason == DeletionReason::notExpected) return QStringLiteral("What were you expecting?");
    if (reason == DeletionReason::other) return QStringLiteral("Tell us more");
    return std::nullopt;
}

// Seeds a new generator for each call, so two calls can give different orders. The template
// overload takes the caller's generator, which allows a repeatable order.
QList<DeletionReason> DeletionReasons::offered() {
    std::random_device device;
    std::mt19937 generator(device());
    return offered(generator);
}

std::optional<QByteArray> DeletionFeedback::jsonBody() const {
    QJsonObject wire;
    if (reason) {
        wire.insert(QStringLiteral("reason"), toString(*reason));
        // Text typed for one reason stays in `detail` when the reason changes; this check keeps it
        // out of the body for a reason that has no question.
        if (detailPrompt(*reason)) {
            const QString trimmed = text::trimmed(detail);
            // Trimming comes before the cut, so leading blanks don't use up the 1000 characters. A
            // detail of blanks alone leaves the key out.
            if (!trimmed.isEmpty()) wire.insert(QStringLiteral("detail"), text::prefixCharacters(trimmed, maxDetailLength));
        }
    }
    wire.insert(QStringLiteral("platform"), platform);
    return json::compact(wire);
}

}  // namespace orvelle::services
