/*
 * Tells whether the network is usable from Qt's reachability information, both as pathChanged()
 * when it changes and as an answer on request. The constructor loads the backend, and isUsable()
 * then reads the same process-wide instance.
 */
#include "platform/SystemEvents.h"

#include <QNetworkInformation>

namespace orvelle::platform {
namespace {

class QtNetworkPathWatch final : public NetworkPathWatch {
    Q_OBJECT
public:
    QtNetworkPathWatch() {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
        QNetworkInformation* info = QNetworkInformation::instance();
        if (!info) return;
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            // Anything but Online is sent as false, including Unknown, for which isUsable()
            // answers nullopt instead.
            emit pathChanged(r == QNetworkInformation::Reachability::Online);
        });
    }

    std::optional<bool> isUsable() const override {
        const QNetworkInformation* info = QNetworkInformation::instance();
        // No answer is kept apart from "not usable", so a caller can tell a missing backend from a
        // lost network.
        if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown) return std::nullopt;
        return info->reachability() == QNetworkInformation::Reachability::Online;
    }
};

}  // namespace

std::unique_ptr<NetworkPathWatch> makeQtNetworkPathWatch() { return std::make_unique<QtNetworkPathWatch>(); }

}  // namespace orvelle::platform

#include "QtNetworkPathWatch.moc"
