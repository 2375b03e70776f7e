#pragma once

#include "core/TypingOutcome.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace orvelle::input {

class X11Keyboard;
class Workspace;

// The virtual key codes callers use, and the keys they are on an X11 keyboard.
namespace VirtualKey {
inline constexpr std::uint16_t c = 8, returnKey = 36, tab = 48, space = 49, deleteKey = 51, escape = 53,
                               keypadEnter = 76, leftArrow = 123, rightArrow = 124;
unsigned long keysym(std::uint16_t code);  // 0 for a code without a key here
}  // namespace VirtualKey

namespace KeyFlags {
inline constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
}

// Puts keystrokes into whichever application has the keyboard focus. Each operation reports through
// `done` whether all of its keys were posted (never whether the target took them); typing a text also
// says how far it got when it stopped part-way. Operations keep the
// order in which they were asked for; characters that are not on the keyboard may need a short wait for
// a keyboard-map change, so a result can come later than the call.
class KeystrokeInsertion : public QObject {
    Q_OBJECT
public:
    KeystrokeInsertion(X11Keyboard& keyboard, Workspace& workspace, QObject* parent = nullptr);

    void insertText(const QString& text, std::function<void(TypingOutcome)> done);
    void deleteBackward(qint64 count, std::function<void(bool)> done);
    // Command in `flags` is the Control key here.
    void pressKey(std::uint16_t keyCode, std::uint64_t flags, qint64 count, std::function<void(bool)> done);
    // Ctrl+C; refused (false) when the front application is a terminal, where it would interrupt.
    void sendCopyKeystroke(std::function<void(bool)> done);

private:
    QString frontName() const;

    X11Keyboard& keyboard_;
    Workspace& workspace_;
};

}  // namespace orvelle::input
