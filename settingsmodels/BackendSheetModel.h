#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvelle { class UserDefaults; }
namespace orvelle::settingsmodels {


// The run-time backend switch: the gateway and control-plane addresses in use, editable, applied for
// this run only. Only addresses that may carry the user's token are applied: wss/https, or ws/http to
// this machine; anything else is refused with the reason.
class BackendSheetModel : public QObject {
    Q_OBJECT
public:
    BackendSheetModel(const UserDefaults& defaults, std::function<void()> onClose, QObject* parent = nullptr);

    const QString& gateway() const { return gateway_; }
    const QString& controlPlane() const { return controlPlane_; }
    const std::optional<QString>& refusal() const { return refusal_; }
    void setGateway(const QString& text);
    void setControlPlane(const QString& text);

    void useLocal();
    void cancel();
    // Applies and closes, or refuses (nothing applied) and says why.
    void apply();

    // Why a text cannot be applied as the gateway or control-plane address; none when it can (empty
    // text included: the service then uses the built-in address).
    static std::optional<QString> gatewayProblem(const QString& text);
    static std::optional<QString> controlPlaneProblem(const QString& text);

signals:
    void changed();

private:
    void setRefusal(std::optional<QString> refusal);

    std::function<void()> onClose_;
    QString gateway_;
    QString controlPlane_;
    std::optional<QString> refusal_;
};

}  // namespace orvelle::settingsmodels
