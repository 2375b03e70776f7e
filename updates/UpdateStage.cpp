/*
 * Builds the stages that carry counts, a fraction or a message, and derives progress, the Later
 * rule and a text form from a stage. The kind decides which fields mean something: a factory fills
 * those, and the rest keep their defaults. That is why the methods look at the kind before they
 * read a field.
 */
#include "updates/UpdateStage.h"

#include <algorithm>
#include <cmath>

namespace orvelle::updates {

UpdateStage UpdateStage::downloading(qint64 received, qint64 total) {
    UpdateStage s(Kind::downloading);
    s.received_ = received;
    s.total_ = total;
    return s;
}

UpdateStage UpdateStage::extracting(double fraction) {
    UpdateStage s(Kind::extracting);
    s.fraction_ = fraction;
    return s;
}

UpdateStage UpdateStage::failed(QString message, std::optional<UpdateOffer> offer, bool required) {
    UpdateStage s(Kind::failed, std::move(offer), required);
    s.message_ = std::move(message);
    return s;
}

std::optional<double> UpdateStage::progress() const {
    double value;
    // total_ > 0 guards the division. 50 of 200 gives 0.25, while a total of 0 gives no value,
    // which tells the caller that the size is not known.
    if (kind_ == Kind::extracting) value = fraction_;
    else if (kind_ == Kind::downloading && total_ > 0) value = double(received_) / double(total_);
    else return std::nullopt;
    // Must come before the clamp: comparisons with NaN are false, so std::clamp would hand it back
    // unchanged.
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

bool UpdateStage::allowsLater() const {
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a newly added kind.
    switch (kind_) {
    case Kind::found:
    case Kind::readyToRelaunch:
    // The one group where required_ counts: a required update cannot be put off, whether found,
    // ready or failed.
    case Kind::failed: return !required_;
    case Kind::downloading:
    case Kind::extracting:
    case Kind::installing: return false;
    case Kind::idle:
    case Kind::checking:
    case Kind::upToDate: break;
    }
    return true;
}

QString toString(const UpdateStage& stage) {
    const auto offerText = [&] { return stage.offer() ? toString(*stage.offer()) : QStringLiteral("nil"); };
    const QString required = stage.required() ? QStringLiteral("true") : QStringLiteral("false");
    switch (stage.kind()) {
    case UpdateStage::Kind::found: return QStringLiteral("found(%1, %2)").arg(offerText(), required);
    case UpdateStage::Kind::downloading:
        return QStringLiteral("downloading(%1, %2)").arg(stage.received()).arg(stage.total());
    case UpdateStage::Kind::extracting: return QStringLiteral("extracting(%1)").arg(stage.fraction());
    case UpdateStage::Kind::readyToRelaunch: return QStringLiteral("readyToRelaunch(%1, %2)").arg(offerText(), required);
    case UpdateStage::Kind::failed:
        // The three-argument arg() fills the places in one pass, so a %2 inside the message stays
        // as text. Chained calls would substitute into it.
        return QStringLiteral("failed(%1, %2, %3)").arg(stage.message(), offerText(), required);
    case UpdateStage::Kind::idle: return QStringLiteral("idle");
    case UpdateStage::Kind::checking: return QStringLiteral("checking");
    case UpdateStage::Kind::installing: return QStringLiteral("installing");
    case UpdateStage::Kind::upToDate: return QStringLiteral("upToDate");
    }
    return {};
}

}  // namespace orvelle::updates
