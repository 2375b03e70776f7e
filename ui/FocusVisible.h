#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace orvelle::ui {

// Whether a window shows where the keyboard focus is, by the desktop's rule: the focus is shown from the
// moment the user moves it with the keyboard in that window (Tab, Shift+Tab, an arrow key, a shortcut or
// mnemonic) until the user presses a pointer button in it. Activating the window, a click, a page switch,
// a sheet opening or the program's own setFocus never turn it on; while it is on, the focus the program
// moves is shown at its new place. A dialog opens as its parent window is; a window that hides starts over.
//
// The state is the window's Qt::WA_KeyboardFocusChange, so that a style's State_KeyboardFocusChange says
// the same. Qt sets it by itself on Tab and on shortcuts; this filter on the application adds the arrow
// keys and clears it on a pointer press. The composition root makes one for the process; a test that
// clicks makes its own.
class FocusVisible : public QObject {
    Q_OBJECT
public:
    FocusVisible();
    ~FocusVisible() override;

    // Whether `widget`'s window shows the keyboard focus.
    static bool isOn(const QWidget* widget);
    // Whether `control` is to wear the focus ring: it holds the keyboard focus and its window shows it.
    static bool shows(const QWidget* control);
    // Turns a window's state on or off; its ring holders are repainted when it changes.
    static void set(QWidget* widget, bool on);
    // Calls `changed` each time the window `control` is in turns its state on or off, for as long as
    // `control` lives: what is drawn only for the keyboard (a row's hidden button, a row's tint) follows.
    static void follow(QWidget* control, std::function<void()> changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyPressed(QWidget* window);

    // The window of the navigation key being handled: focus that moves meanwhile moved by the keyboard.
    QPointer<QWidget> navigating_;
    bool clearQueued_ = false;
};

}  // namespace orvelle::ui
