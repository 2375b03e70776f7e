#include "app/OrvelleApplication.h"
#include "app/QuitGuard.h"
#include "app/QuitOnSignal.h"
#include "identity/UrlSchemeChannel.h"
#include "ui/AccessibleApplication.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Before any window shows: the tray's panel and the menus are pop-ups, read by screen readers too.
    orvelle::ui::AccessibleApplication::install();
    QApplication::setOrganizationName(QStringLiteral("Orvelle"));
    QApplication::setApplicationName(QStringLiteral("Orvelle"));
    QApplication::setDesktopFileName(QStringLiteral("orvelle-url-handler"));
    // Closing the main window leaves the application in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // The scheme's links arrive as an argument of a second launch, which hands them to the running
    // instance; a second launch without one brings the running instance's window forward.
    QString link;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("orvelle:"))) link = argument;
    }
    orvelle::SystemClock linkClock;  // the socket's idle limit
    auto channel = std::make_unique<orvelle::identity::UrlSchemeChannel>(QStringLiteral("orvelle"), linkClock);
    if (!channel->listen()) {
        if (orvelle::identity::UrlSchemeChannel::forward(link.isEmpty() ? QStringLiteral("orvelle://open") : link)) return 0;
        std::fprintf(stderr, "orvelle: cannot listen for links of the orvelle scheme\n");
    }

    // Every quit ends the process, even while the update window refuses to close.
    orvelle::app::QuitGuard quitGuard(app);
    orvelle::app::quitOnTerminationSignals();
    orvelle::app::OrvelleApplication application(app, std::move(channel));
    if (!link.isEmpty()) application.model().handleDeepLink(link);
    return app.exec();
}
