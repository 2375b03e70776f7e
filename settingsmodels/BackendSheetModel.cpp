/*
 * Holds the two backend addresses as editable text and checks both before either is put to use.
 * The constructor fills them from the endpoints in force, and the setters store whatever is typed
 * without judging it. apply() runs the checks, then either records a refusal and stays open, or
 * sets both overrides together and calls onClose_.
 */
#include "settingsmodels/BackendSheetModel.h"

#include "core/Addresses.h"
#include "core/Endpoints.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/UserDefaults.h"

namespace orvelle::settingsmodels {

ORV_DECLARE_LOG(backendSheet);
ORV_DEFINE_LOG(backendSheet, "OrvelleMac.backend")

namespace {

std::optional<QString> problem(const QString& text, const QString& name, const QString& secure, const QString& plain) {
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Text without a scheme usually yields no host and stops here, as does an https address given
    // for the gateway, which takes only wss or ws.
    if (!url.isValid() || url.host().isEmpty() || (scheme != secure && scheme != plain))
        return QStringLiteral("The %1 address must start with %2:// (or %3:// to this machine).").arg(name, secure, plain);
    // A ws address to another machine has an accepted scheme and so gets this far; the separate
    // message tells the user that the scheme is the obstacle.
    if (!addresses::mayCarryCredentials(url))
        return QStringLiteral("The %1 address must use %2://; %3:// is only allowed to this machine.").arg(name, secure, plain);
    return std::nullopt;
}

}  // namespace

BackendSheetModel::BackendSheetModel(const UserDefaults& defaults, std::function<void()> onClose, QObject* parent)
    : QObject(parent), onClose_(std::move(onClose)) {
    if (auto g = Endpoints::gatewayURL(defaults)) gateway_ = g->toString();
    if (auto c = Endpoints::controlPlaneURL(defaults)) controlPlane_ = c->toString();
}

std::optional<QString> BackendSheetModel::gatewayProblem(const QString& text) {
    return problem(text, QStringLiteral("gateway"), QStringLiteral("wss"), QStringLiteral("ws"));
}

std::optional<QString> BackendSheetModel::controlPlaneProblem(const QString& text) {
    return problem(text, QStringLiteral("control plane"), QStringLiteral("https"), QStringLiteral("http"));
}

void BackendSheetModel::setGateway(const QString& text) {
    if (gateway_ == text) return;
    gateway_ = text;
    emit changed();
}

void BackendSheetModel::setControlPlane(const QString& text) {
    if (controlPlane_ == text) return;
    controlPlane_ = text;
    emit changed();
}

void BackendSheetModel::setRefusal(std::optional<QString> refusal) {
    if (refusal_ == refusal) return;
    refusal_ = std::move(refusal);
    emit changed();
}

// Writes the fields directly so that listeners get one changed() for the pair. Nothing takes
// effect until apply().
void BackendSheetModel::useLocal() {
    gateway_ = Endpoints::Local.gatewayURL;
    controlPlane_ = Endpoints::Local.controlPlaneURL;
    refusal_.reset();
    emit changed();
}

void BackendSheetModel::cancel() {
    if (onClose_) onClose_();
}

void BackendSheetModel::apply() {
    auto refused = gatewayProblem(gateway_);
    // The control plane is checked only when the gateway passes, so with two bad addresses the
    // gateway's problem is shown first.
    if (!refused) refused = controlPlaneProblem(controlPlane_);
    if (refused) {
        ORV_LOG_WARN(backendSheet) << "backend override refused \u2014 " << *refused;
        return setRefusal(refused);
    }
    setRefusal(std::nullopt);
    Endpoints::Runtime::setOverrides(gateway_, controlPlane_);
    if (onClose_) onClose_();
}

}  // namespace orvelle::settingsmodels
