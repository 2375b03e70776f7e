#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvelle::screens {

// A running application as the desktop knows it: its display name and icon.
struct RunningApplication {
    QString name;
    QIcon icon;
};

// Icons of applications by display name, looked up once per name among the running applications and
// remembered (found or not) for the rest of the process. Main thread only.
class ApplicationIcons {
public:
    using Source = std::function<QList<RunningApplication>()>;
    explicit ApplicationIcons(Source source) : source_(std::move(source)) {}

    // The first running application whose name equals `name` exactly gives the icon.
    std::optional<QIcon> lookup(const QString& name);

    // Linux: the desktop entries (XDG data dirs) of the programs running now, in process order, each
    // with its theme icon. A program counts by its executable's name against the entry's Exec command
    // or StartupWMClass.
    static QList<RunningApplication> desktopApplications();

    // One desktop entry's fields; none when it is not a visible application entry.
    struct DesktopEntry {
        QString name, icon, exec, wmClass;
    };
    static std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& contents);

private:
    Source source_;
    QHash<QString, std::optional<QIcon>> cache_;
};

// The icon of the application a dictation went to, or the "macwindow" symbol in the muted colour.
class ApplicationIcon : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationIcon(const QString& name, ApplicationIcons& icons, QWidget* parent = nullptr);
    void setName(const QString& name);
    bool hasIcon() const { return icon_.has_value(); }
    QSize sizeHint() const override { return QSize(16, 16); }

    // Draws an icon (or the fallback) fitted into `frame`.
    static void paint(QPainter& painter, const QRectF& frame, const std::optional<QIcon>& icon);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ApplicationIcons& icons_;
    QString name_;
    std::optional<QIcon> icon_;
};

}  // namespace orvelle::screens
