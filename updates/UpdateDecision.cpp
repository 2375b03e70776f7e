/*
 * Renders a decision as text by switching on its kind and wrapping the offer's own text; the
 * dereference holds because the factories for required and available both store an offer.
 */
#include "updates/UpdateDecision.h"

namespace orvelle::updates {

QString toString(const UpdateOffer& offer) {
    return offer.version + QStringLiteral(", ") + QString::number(offer.buildNumber) + QStringLiteral(", ") +
           offer.releaseNotes;
}

QString toString(const UpdateDecision& decision) {
    switch (decision.kind()) {
    case UpdateDecision::Kind::required: return QStringLiteral("required(") + toString(*decision.offer()) + u')';
    case UpdateDecision::Kind::available: return QStringLiteral("available(") + toString(*decision.offer()) + u')';
    case UpdateDecision::Kind::none: break;
    }
    return QStringLiteral("none");
}

}  // namespace orvelle::updates
