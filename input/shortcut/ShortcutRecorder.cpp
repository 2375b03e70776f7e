/*
 * Collects key presses into a chord and judges it when the last key is let go. After start(), a
 * filter on the application turns Qt key events into KeyEvents for handle(), which may also be
 * called directly. A key joins gesture_ once, in the order of first press, while modifiersDown_
 * and othersDown_ tell what is still down. When both are empty the chord moves to pressed_ and
 * verdict_ is set; these two stay through the next chord and through stop(), until another chord
 * ends.
 */
#include "input/shortcut/ShortcutRecorder.h"

#include "core/Text.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include <X11/keysym.h>

#include <tuple>

namespace orvelle::input {

// Compares only the fields that the kind uses, so two Shift presses are equal whatever their other
// fields hold.
bool ShortcutRecorder::Pressed::operator==(const Pressed& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
    case Kind::key: return key == o.key;
    case Kind::other: return code == o.code && text::equal(label, o.label);
    case Kind::shift: return true;
    }
    return false;
}

// The order for std::set: dictation keys first, then other keys by code and label, then Shift. It
// also decides the chord's order when one event brings several modifiers: Right Ctrl and Shift
// together are added as Right Ctrl, Shift.
bool ShortcutRecorder::Pressed::operator<(const Pressed& o) const {
    const auto rank = [](const Pressed& p) {
        return std::make_tuple(int(p.kind), p.kind == Kind::key ? int(p.key) : 0, p.kind == Kind::other ? p.code : 0);
    };
    if (rank(*this) != rank(o)) return rank(*this) < rank(o);
    return kind == Kind::other && label < o.label;
}

// The application's key events, turned into the recorder's events: modifier keys become flag changes (by
// keysym, so that Right Control is fn), other keys key-downs and key-ups that never reach the windows.
class ShortcutRecorder::Monitor : public QObject {
public:
    // A filter on the application object sees an event before the widget it is meant for. The
    // application must exist both here and in the destructor.
    explicit Monitor(ShortcutRecorder* recorder) : recorder_(recorder) { qApp->installEventFilter(this); }
    ~Monitor() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const bool down = e->type() == QEvent::KeyPress;
        // Qt reports one key at a time, but the recorder wants all the modifiers that are down, so
        // the bits are gathered in flags_. Right Ctrl and then Alt send 0x800000 and then
        // 0x880000.
        if (const std::uint64_t bit = modifierBit(k->nativeVirtualKey(), k->key())) {
            if (down) flags_ |= bit;
            else flags_ &= ~bit;
            recorder_->handle({KeyEvent::Type::flagsChanged, 0, false, flags_, std::nullopt});
            return false;
        }
        KeyEvent event{down ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp, keyCode(*k), k->isAutoRepeat(), flags_,
                       std::nullopt};
        // With Ctrl held, the text can be a control character, which is no use as a label, so the
        // name is made from Qt's key instead. Keys from Escape upwards, such as F1, are left
        // without characters and get the label "?".
        if (!k->text().isEmpty() && k->text().at(0).isPrint()) event.charactersIgnoringModifiers = k->text();
        else if (k->key() && k->key() < Qt::Key_Escape) event.charactersIgnoringModifiers = QKeySequence(k->key()).toString();
        recorder_->handle(event);
        // Consumed: no key press reaches the windows while a shortcut is recorded.
        return true;
    }

private:
    static std::uint64_t modifierBit(quint32 keysym, int qtKey) {
        // The keysym comes first because Qt gives both Ctrl keys the same key value, and only the
        // right one is fn.
        switch (keysym) {
        case XK_Control_R: return ShortcutKeyInfo::flag(ShortcutModifierKey::fn);
        case XK_Control_L: return ShortcutKeyInfo::flag(ShortcutModifierKey::control);
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R: return ShortcutKeyInfo::flag(ShortcutModifierKey::option);
        case XK_Super_L:
        case XK_Super_R: return ShortcutKeyInfo::flag(ShortcutModifierKey::command);
        case XK_Shift_L:
        case XK_Shift_R: return ShortcutKeyInfo::shiftFlag;
        default: break;
        }
        // Without a keysym (no X server), Qt's key says which modifier it is; Control counts as "control".
        switch (qtKey) {
        case Qt::Key_Control: return ShortcutKeyInfo::flag(ShortcutModifierKey::control);
        case Qt::Key_Alt: return ShortcutKeyInfo::flag(ShortcutModifierKey::option);
        // Qt's Meta is the Super key on this platform, unlike the Meta keysyms above, which count
        // as Alt.
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: return ShortcutKeyInfo::flag(ShortcutModifierKey::command);
        case Qt::Key_Shift: return ShortcutKeyInfo::shiftFlag;
        default: return 0;
        }
    }

    // The virtual codes the labels know, else the X key code moved out of their way.
    static std::uint16_t keyCode(const QKeyEvent& k) {
        switch (k.key()) {
        case Qt::Key_Return: return 36;
        case Qt::Key_Tab: return 48;
        case Qt::Key_Space: return 49;
        case Qt::Key_Backspace: return 51;
        case Qt::Key_Escape: return 53;
        // X key code 53 becomes 0x1035 and so is not taken for Escape. Without a scan code Qt's
        // key is used: X is 0x58 and gives 0x1058. The mask keeps the sum within 16 bits.
        default: return std::uint16_t(0x1000 + (k.nativeScanCode() ? k.nativeScanCode() : quint32(k.key()) & 0xEFFF));
        }
    }

    ShortcutRecorder* recorder_;
    std::uint64_t flags_ = 0;
};

ShortcutRecorder::ShortcutRecorder(QObject* parent) : QObject(parent) {}
// The monitor has no parent, so it is deleted here; that also takes its filter, which points to
// this recorder, off the application.
ShortcutRecorder::~ShortcutRecorder() { delete monitor_; }

void ShortcutRecorder::start() {
    // A repeated start() keeps the one monitor, so no event is handled twice.
    if (!monitor_) monitor_ = new Monitor(this);
}

void ShortcutRecorder::stop() {
    delete monitor_;
    monitor_ = nullptr;
    // Releases after this point are no longer heard. A key left in these sets would look held
    // forever, and the next chord would never end.
    modifiersDown_.clear();
    othersDown_.clear();
    gesture_.clear();
    held_.clear();
    emit changed();
}

void ShortcutRecorder::append(const Pressed& p) {
    if (std::find(gesture_.begin(), gesture_.end(), p) == gesture_.end()) gesture_.push_back(p);
}

void ShortcutRecorder::handle(const KeyEvent& event) {
    switch (event.type) {
    case KeyEvent::Type::keyDown: {
        if (event.isRepeat) return;
        // Escape closes only when nothing else is down; pressed during a chord, it is recorded
        // like any other key.
        if (event.keyCode == 53 && modifiersDown_.empty() && othersDown_.empty()) {
            if (onEscape) onEscape();
            return;
        }
        const Pressed p = Pressed::other(event.keyCode, keyLabel(event));
        othersDown_.insert_or_assign(event.keyCode, p);
        append(p);
        break;
    }
    case KeyEvent::Type::keyUp: othersDown_.erase(event.keyCode); break;
    case KeyEvent::Type::flagsChanged: {
        std::set<Pressed> now;
        for (ShortcutModifierKey k : ShortcutKeyInfo::keysIn(event.modifierFlags)) now.insert(Pressed::of(k));
        if (event.modifierFlags & ShortcutKeyInfo::shiftFlag) now.insert(Pressed::shift());
        // Only newly pressed modifiers are added. One let go leaves modifiersDown_ but stays in
        // gesture_, so Ctrl, Ctrl+Alt, Ctrl, Ctrl+Super makes a chord of three keys.
        for (const Pressed& p : now)
            if (!modifiersDown_.contains(p)) append(p);
        modifiersDown_ = std::move(now);
        break;
    }
    case KeyEvent::Type::other: return;
    }
    held_ = gesture_;
    // The test of gesture_ keeps a stray key-up from judging an empty chord and replacing the last
    // verdict.
    if (modifiersDown_.empty() && othersDown_.empty() && !gesture_.empty()) {
        pressed_ = gesture_;
        verdict_ = verdict(gesture_);
        gesture_.clear();
        held_.clear();
    }
    emit changed();
}

ShortcutRecorder::Verdict ShortcutRecorder::verdict(const std::vector<Pressed>& chord) {
    ShortcutKeySet keys;
    for (const Pressed& p : chord) {
        if (p.kind != Pressed::Kind::key) return Verdict::problem(QStringLiteral("Use only ") + ShortcutKeyInfo::allNames(QStringLiteral("or")) + u'.');
        keys.insert(p.key);
    }
    // Looked up as a set, so the order of pressing does not matter. Of the sets that match no
    // shortcut, four keys are too many; another, such as Ctrl alone, is asked for one more key.
    if (const auto s = DictationShortcuts::withKeys(keys)) return Verdict::ready(*s);
    if (keys.size() == 4) return Verdict::problem(QStringLiteral("Use up to three keys."));
    return Verdict::problem(QStringLiteral("Add another key. Only ") + ShortcutKeyInfo::name(ShortcutModifierKey::fn) +
                            QStringLiteral(" works alone."));
}

QString ShortcutRecorder::keyLabel(const KeyEvent& event) {
    switch (event.keyCode) {
    case 36: return QStringLiteral("return");
    case 48: return QStringLiteral("tab");
    case 49: return QStringLiteral("space");
    case 51: return QStringLiteral("delete");
    case 53: return QStringLiteral("esc");
    default: break;
    }
    // The fixed names above come first, so Space reads "space" and not as a blank. Uppercasing can
    // lengthen a label: "ß" becomes "SS".
    if (!event.charactersIgnoringModifiers || event.charactersIgnoringModifiers->isEmpty()) return QStringLiteral("?");
    return text::uppercased(*event.charactersIgnoringModifiers);
}

}  // namespace orvelle::input
