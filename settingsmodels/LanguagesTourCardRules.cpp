/*
 * Supplies the words, pointer target and cut-out geometry for each step of the languages tour. A
 * step enters as an enum value: of() turns it into the card's text and buttons, while target()
 * names the control to highlight. That control's rectangle then goes through hole() for padding
 * and into dim() for the shaded path. Nothing here holds state, so the same inputs give the same
 * result.
 */
#include "settingsmodels/LanguagesTourCardRules.h"

#include "ui/Drawing.h"

namespace orvelle::settingsmodels {

LanguagesTourCardText LanguagesTourCardText::of(LanguagesTourStep step, bool hasAsked, const QString& names) {
    using E = Eyebrow;
    // The enum starts at 0, so openYou (1) gives "Step 2 of 3" and languages (2) gives "Step 3 of
    // 3". The intro counts as the first step though it shows no label, and done would come out as
    // 4, so it has a check instead.
    const auto label = [&] { return QStringLiteral("Step %1 of 3").arg(int(step) + 1); };
    switch (step) {
    case LanguagesTourStep::intro:
        if (hasAsked)
            return {E::none, {}, QStringLiteral("Change your language selection anytime."),
                    QStringLiteral("You picked ") + names +
                        QStringLiteral(" during setup. Here's where to add or change them later."),
                    QStringLiteral("Show me"), QStringLiteral("Not now")};
        return {E::none, {}, QStringLiteral("Speak more than one language?"),
                QStringLiteral("Add up to 5 languages you speak. Orvelle hears them better, and you can mix them in one "
                               "sentence."),
                QStringLiteral("Show me"), QStringLiteral("Not now")};
    // No primary button here: the text asks for a click on the highlighted row itself, and the
    // card adds only a way out.
    case LanguagesTourStep::openYou:
        return {E::stepLabel, label(), QStringLiteral("Open You"),
                QStringLiteral("Your languages live in You, with your account and permissions. Click You to go there."),
                std::nullopt, QStringLiteral("Skip")};
    case LanguagesTourStep::languages:
        return {E::stepLabel, label(), QStringLiteral("Your languages live here"),
                QStringLiteral("Click it to add or remove languages, up to 5. Other languages still work, these come out "
                               "best."),
                QStringLiteral("Got it"), std::nullopt};
    case LanguagesTourStep::done:
        return {E::check, {}, QStringLiteral("You're all set"),
                QStringLiteral("Orvelle listens for ") + names +
                    QStringLiteral(" when you dictate. You can change them here anytime."),
                QStringLiteral("Done"), std::nullopt};
    }
    // Reached only by a value outside the enum; the card is then blank, without buttons.
    return {};
}

namespace LanguagesTourRules {

std::optional<TourTarget> target(LanguagesTourStep step) {
    switch (step) {
    case LanguagesTourStep::intro: return std::nullopt;
    case LanguagesTourStep::openYou: return TourTarget::you;
    case LanguagesTourStep::languages:
    // The last step keeps pointing at the languages row, since its text says the choice can be
    // changed "here".
    case LanguagesTourStep::done: return TourTarget::languages;
    }
    return std::nullopt;
}

QRectF hole(const QRectF& target) { return target.adjusted(-6, -6, 6, 6); }

QPainterPath dim(const QRectF& bounds, const std::optional<QRectF>& hole) {
    QPainterPath path;
    // A point in the hole lies inside both outlines, an even count, so it stays unpainted. Without
    // a hole the whole rectangle is filled.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(bounds);
    if (hole) path.addPath(ui::Drawing::continuousRect(*hole, 12));
    return path;
}

}  // namespace LanguagesTourRules

}  // namespace orvelle::settingsmodels
