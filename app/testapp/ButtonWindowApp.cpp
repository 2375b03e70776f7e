// A window whose only control is a push button, accessibility on: a focused application with nothing to
// type into. It answers "ready" on standard output once shown; each line on standard input gives the
// window the input focus and the button the keyboard focus, answered with "ok"; it quits when its
// standard input closes.
#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    app.setApplicationName("orvelle-button-window");

    QWidget window;
    window.setWindowTitle("Buttons");
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("Continue");
    button->setAccessibleName("continue");
    layout->addWidget(button);
    window.resize(320, 120);
    window.show();

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            app.quit();
            return;
        }
        window.activateWindow();
        button->setFocus(Qt::OtherFocusReason);
        std::fputs("ok\n", stdout);
        std::fflush(stdout);
    });
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
