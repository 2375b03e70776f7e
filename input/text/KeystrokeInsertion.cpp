/*
 * Turns requests for text, deletions, single keys and the copy chord into calls on a shared X11
 * keyboard. An operation that cannot start answers `done` before it returns; otherwise the
 * keyboard's callback carries the result back, and a success is logged for everything but copying.
 * The workspace supplies the front application's name for those log lines and tells the copy chord
 * when to hold back.
 */
#include "input/text/KeystrokeInsertion.h"

#include "input/InputLog.h"
#include "core/TypedText.h"
#include "input/desktop/Workspace.h"
#include "input/desktop/X11Keyboard.h"

#include <X11/keysym.h>

#include <utility>

namespace orvelle::input {

unsigned long VirtualKey::keysym(std::uint16_t code) {
    switch (code) {
    case c: return XK_c;
    case returnKey: return XK_Return;
    case tab: return XK_Tab;
    case space: return XK_space;
    case deleteKey: return XK_BackSpace;
    case escape: return XK_Escape;
    case keypadEnter: return XK_KP_Enter;
    case leftArrow: return XK_Left;
    case rightArrow: return XK_Right;
    // Zero is also X11's NoSymbol, so it cannot be mistaken for a real key; pressKey refuses when
    // it gets it.
    default: return 0;
    }
}

namespace {
unsigned modifiersOf(std::uint64_t flags) {
    unsigned m = X11Keyboard::none;
    if (flags & KeyFlags::shift) m |= X11Keyboard::shift;
    // Control and command fold into one modifier: 0x120000, command with shift, gives shift and
    // control together.
    if (flags & (KeyFlags::control | KeyFlags::command)) m |= X11Keyboard::control;
    return m;
}
}  // namespace

KeystrokeInsertion::KeystrokeInsertion(X11Keyboard& keyboard, Workspace& workspace, QObject* parent)
    : QObject(parent), keyboard_(keyboard), workspace_(workspace) {}

QString KeystrokeInsertion::frontName() const {
    const auto front = workspace_.frontmost();
    // The completion callbacks ask for this, so the log names whatever is in front once the keys
    // are finished, not at the time of the call.
    return front && !front->name.isEmpty() ? front->name : QStringLiteral("unknown");
}

void KeystrokeInsertion::insertText(const QString& text, std::function<void(TypingOutcome)> done) {
    // Nothing to type ends as a default outcome, before the keyboard is even checked.
    if (text.isEmpty()) return done({});
    if (!keyboard_.isAvailable()) {
        ORV_LOG_ERROR(insert) << "cannot insert — accessibility trust missing";
        return done({});
    }
    // X11 types character by character, so the whole text goes out as one run: the keyboard then sees
    // far enough ahead to map many missing characters at once, and a stop part-way ends the text there.
    const qint64 chunks = qint64(TypedText::keystrokeChunks(text, TypedText::maxChunkUnits).size());
    // `text` is a reference that may be gone when the keyboard reports, so its length is copied
    // into the callback.
    keyboard_.type(text, [this, units = text.size(), chunks, done = std::move(done)](TypingOutcome outcome) {
        if (outcome.complete)
            ORV_LOG(insert) << "inserted " << units << " UTF-16 units in " << chunks << " chunks into " << frontName();
        // Passed on even when incomplete, so the caller learns how far the typing got.
        done(outcome);
    });
}

void KeystrokeInsertion::deleteBackward(qint64 count, std::function<void(bool)> done) {
    if (count < 1) return done(false);
    if (!keyboard_.isAvailable()) {
        ORV_LOG_ERROR(insert) << "cannot delete — accessibility trust missing";
        return done(false);
    }
    keyboard_.press(XK_BackSpace, X11Keyboard::none, int(count), [this, count, done = std::move(done)](bool ok) {
        if (ok) ORV_LOG(insert) << "deleted " << count << " characters from " << frontName();
        done(ok);
    });
}

void KeystrokeInsertion::pressKey(std::uint16_t keyCode, std::uint64_t flags, qint64 count, std::function<void(bool)> done) {
    if (count < 1) return done(false);
    if (!keyboard_.isAvailable()) {
        ORV_LOG_ERROR(insert) << "cannot press a key — accessibility trust missing";
        return done(false);
    }
    const unsigned long sym = VirtualKey::keysym(keyCode);
    // A code without a keysym ends here, before any key is sent.
    if (!sym) return done(false);
    keyboard_.press(sym, modifiersOf(flags), int(count), [this, keyCode, count, done = std::move(done)](bool ok) {
        if (ok) ORV_LOG(insert) << "pressed key " << keyCode << ' ' << count << " time(s) in " << frontName();
        done(ok);
    });
}

void KeystrokeInsertion::sendCopyKeystroke(std::function<void(bool)> done) {
    if (!keyboard_.isAvailable()) {
        ORV_LOG_ERROR(insert) << "cannot copy — accessibility trust missing";
        return done(false);
    }
    const auto front = workspace_.frontmost();
    // An unknown front application does not stop the chord; only a recognised terminal does.
    if (front && Workspace::isTerminal(*front)) return done(false);
    keyboard_.press(XK_c, X11Keyboard::control, 1, std::move(done));
}

}  // namespace orvelle::input
