#include "input/text/KeystrokeInsertion.h"

#include "input/InputLog.h"
#include "core/TypedText.h"
#include "input/desktop/Workspace.h"
#include "input/desktop/X11Keyboard.h"

#include <X11/keysym.h>

#include <memory>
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
    default: return 0;
    }
}

namespace {
unsigned modifiersOf(std::uint64_t flags) {
    unsigned m = X11Keyboard::none;
    if (flags & KeyFlags::shift) m |= X11Keyboard::shift;
    if (flags & (KeyFlags::control | KeyFlags::command)) m |= X11Keyboard::control;
    return m;
}

// Collects the results of several queued steps; reports once, after the last.
struct AllOf {
    std::function<void(bool)> done;
    std::function<void()> onSuccess;
    bool ok = true;
    int pending = 0;
    std::function<void(bool)> step(std::shared_ptr<AllOf> self) {
        ++pending;
        return [self](bool result) {
            self->ok = self->ok && result;
            if (--self->pending > 0) return;
            if (self->ok && self->onSuccess) self->onSuccess();
            self->done(self->ok);
        };
    }
};
}  // namespace

KeystrokeInsertion::KeystrokeInsertion(X11Keyboard& keyboard, Workspace& workspace, QObject* parent)
    : QObject(parent), keyboard_(keyboard), workspace_(workspace) {}

QString KeystrokeInsertion::frontName() const {
    const auto front = workspace_.frontmost();
    return front && !front->name.isEmpty() ? front->name : QStringLiteral("unknown");
}

void KeystrokeInsertion::insertText(const QString& text, std::function<void(bool)> done) {
    if (text.isEmpty()) return done(false);
    if (!keyboard_.isAvailable()) {
        ORV_LOG_ERROR(insert) << "cannot insert — accessibility trust missing";
        return done(false);
    }
    const auto chunks = TypedText::keystrokeChunks(text, TypedText::maxChunkUnits);
    auto all = std::make_shared<AllOf>();
    all->done = std::move(done);
    const qsizetype units = text.size();
    const std::size_t count = chunks.size();
    all->onSuccess = [this, units, count] {
        ORV_LOG(insert) << "inserted " << units << " UTF-16 units in " << qint64(count) << " chunks into " << frontName();
    };
    // Keep one step open while queueing, so an early answer cannot report before the last chunk.
    auto finish = all->step(all);
    // X11 types character by character, so the chunks between line breaks go out as one run: the
    // keyboard then sees far enough ahead to map many missing characters at once.
    QString run;
    for (const auto& chunk : chunks) {
        if (chunk.size() == 1 && chunk[0] == u'\n') {
            if (!run.isEmpty()) keyboard_.type(std::exchange(run, QString()), all->step(all));
            // A line break is Shift+Return, as in every text field.
            keyboard_.press(XK_Return, X11Keyboard::shift, 1, all->step(all));
        } else {
            run += QString(reinterpret_cast<const QChar*>(chunk.data()), qsizetype(chunk.size()));
        }
    }
    if (!run.isEmpty()) keyboard_.type(run, all->step(all));
    finish(true);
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
    if (front && Workspace::isTerminal(*front)) return done(false);
    keyboard_.press(XK_c, X11Keyboard::control, 1, std::move(done));
}

}  // namespace orvelle::input
