#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace orvelle::screens {

// The screen a link of the application's scheme asks for ("orvelle://open/<screen>"), waiting until the
// main window's dashboard is on screen to open it. The application shell writes `pending`; the
// dashboard takes it.
class OpenLinks : public QObject {
    Q_OBJECT
public:
    enum class Screen { home, permissions, connectors };

    OpenLinks() = default;

    const std::optional<Screen>& pending() const { return pending_; }
    // Notifies only when the value changes.
    void setPending(std::optional<Screen> screen);
    // Gives the pending screen and clears it.
    std::optional<Screen> take();

    // The raw URL text, compared as written: the scheme and host keep their case.
    static std::optional<Screen> parseScreen(const QString& url);

signals:
    void pendingChanged();

private:
    std::optional<Screen> pending_;
};

QString toString(OpenLinks::Screen screen);
std::optional<OpenLinks::Screen> openLinkScreenFromString(const QString& raw);

}  // namespace orvelle::screens
