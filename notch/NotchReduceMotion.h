#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <optional>

namespace orvelle::ui { class MotionSettings; }
namespace orvelle { class UserDefaults; }
namespace orvelle::notch {


// The one process-wide reduce-motion flag every animated part of the strip reads. A plain value: a view
// takes a new value the next time it is rebuilt.
bool notchReduceMotion();
void setNotchReduceMotion(bool on);

// Keeps the flag with the desktop: the XDG desktop portal's "enable-animations" of
// "org.gnome.desktop.interface" where a portal answers, else the user default "accessibility.reduceMotion".
// The UI kit's `motion` follows too. The application builds one for the life of the process.
class NotchReduceMotionWatch : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultsKey = QStringLiteral("accessibility.reduceMotion");
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");

    // `service`: the bus name that answers the portal's settings (tests give their own).
    NotchReduceMotionWatch(UserDefaults& defaults, ui::MotionSettings& motion, QString service = portalService,
                              QObject* parent = nullptr);

    // The desktop's answer, none when no portal answered.
    std::optional<bool> desktopReduceMotion() const { return desktop_; }

private slots:
    void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void apply();
    UserDefaults& defaults_;
    ui::MotionSettings& motion_;
    std::optional<bool> desktop_;
};

}  // namespace orvelle::notch
