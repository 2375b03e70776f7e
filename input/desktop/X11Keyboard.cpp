#include "input/desktop/X11Keyboard.h"

#include "input/desktop/X11Connection.h"
#include "input/desktop/X11RawInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <set>

namespace orvelle::input {

namespace {
// The keysym of one Unicode scalar: Latin-1 keysyms equal their code point, others are 0x1000000 + U.
unsigned long keysymFor(char32_t c) {
    if (c == '\t') return XK_Tab;
    if (c == '\r') return XK_Return;
    if (c == '\n') return XK_Return;
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
    if (c < 0x20 || c == 0x7F || c > 0x10FFFF) return NoSymbol;
    return 0x1000000 | c;
}
}  // namespace

X11Keyboard::X11Keyboard(X11Connection& x, X11RawInput& raw, Clock& clock, QObject* parent)
    : QObject(parent), x_(x), clock_(clock), held_(x, raw) {
    Display* d = x_.display();
    if (!d) return;
    int event = 0, error = 0, major = 0, minor = 0;
    available_ = XTestQueryExtension(d, &event, &error, &major, &minor);
    XDisplayKeycodes(d, &minKeycode_, &maxKeycode_);
    loadKeymap();
}

X11Keyboard::~X11Keyboard() {
    restoreSpares();
    if (x_.display()) XSync(x_.display(), False);
}

void X11Keyboard::loadKeymap() {
    Display* d = x_.display();
    onMap_.clear();
    spare_.clear();
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(d, KeyCode(minKeycode_), maxKeycode_ - minKeycode_ + 1, &perCode);
    if (!syms) return;
    for (int code = minKeycode_; code <= maxKeycode_; ++code) {
        const KeySym* row = syms + (code - minKeycode_) * perCode;
        bool empty = true;
        for (int i = 0; i < perCode; ++i) empty = empty && row[i] == NoSymbol;
        if (empty) {
            spare_.push_back(code);
            continue;
        }
        // Level one and two of the first group, as XKB reads them.
        for (int level = 0; level < 2; ++level) {
            const KeySym s = XkbKeycodeToKeysym(d, KeyCode(code), 0, level);
            if (s != NoSymbol && !onMap_.contains(s)) onMap_.emplace(s, std::make_pair(code, level == 1));
        }
    }
    XFree(syms);
    shiftKeycode_ = XKeysymToKeycode(d, XK_Shift_L);
    controlKeycode_ = XKeysymToKeycode(d, XK_Control_L);
}

std::optional<std::pair<int, bool>> X11Keyboard::keyOnMap(unsigned long keysym) const {
    if (const auto it = onMap_.find(keysym); it != onMap_.end()) return it->second;
    return std::nullopt;
}

void X11Keyboard::enqueue(Job job) {
    jobs_.push_back(std::move(job));
    if (!running_) runNext();
}

void X11Keyboard::runNext() {
    if (jobs_.empty()) {
        running_ = false;
        if (available_) held_.restore();
        armRestore();
        return;
    }
    running_ = true;
    restore_.cancel();
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    job([this] { runNext(); });
}

void X11Keyboard::postKey(int keycode, bool shifted, unsigned modifiers) {
    Display* d = x_.display();
    std::vector<int> held;
    if ((shifted || (modifiers & shift)) && shiftKeycode_) held.push_back(shiftKeycode_);
    if ((modifiers & control) && controlKeycode_) held.push_back(controlKeycode_);
    for (int m : held) {
        X11RawInput::announceSynthetic(m, true);
        XTestFakeKeyEvent(d, unsigned(m), True, CurrentTime);
    }
    X11RawInput::announceSynthetic(keycode, true);
    XTestFakeKeyEvent(d, unsigned(keycode), True, CurrentTime);
    X11RawInput::announceSynthetic(keycode, false);
    XTestFakeKeyEvent(d, unsigned(keycode), False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        X11RawInput::announceSynthetic(*it, false);
        XTestFakeKeyEvent(d, unsigned(*it), False, CurrentTime);
    }
}

void X11Keyboard::press(unsigned long keysym, unsigned modifiers, int count, std::function<void(bool)> done) {
    enqueue([this, keysym, modifiers, count, done = std::move(done)](std::function<void()> next) {
        const auto key = available_ ? keyOnMap(keysym) : std::nullopt;
        bool pressed = key.has_value();
        for (int i = 0; pressed && i < count; ++i) {
            pressed = held_.clear();
            if (pressed) postKey(key->first, key->second, modifiers);
        }
        if (key) XFlush(x_.display());
        done(pressed);
        next();
    });
}

void X11Keyboard::type(const QString& text, std::function<void(TypingOutcome)> done) {
    enqueue([this, text, done = std::move(done)](std::function<void()> next) mutable {
        if (!available_) {
            done({});
            return next();
        }
        auto strokes = std::make_shared<std::vector<Stroke>>();
        qsizetype units = 0;
        for (char32_t c : text.toUcs4()) {
            const unsigned long sym = keysymFor(c);
            if (sym == NoSymbol) {
                done({});
                return next();
            }
            units += QChar::requiresSurrogates(c) ? 2 : 1;
            Stroke s{sym, std::nullopt, false, units};
            if (const auto key = keyOnMap(sym)) {
                s.keycode = key->first;
                s.shifted = key->second;
            }
            if (c == '\n') s.shifted = true;
            strokes->push_back(s);
        }
        typeFrom(strokes, 0, std::move(done), std::move(next));
    });
}

void X11Keyboard::typeFrom(std::shared_ptr<std::vector<Stroke>> strokes, std::size_t from,
                           std::function<void(TypingOutcome)> done, std::function<void()> next) {
    Display* d = x_.display();
    std::vector<Stroke>& all = *strokes;
    const auto stoppedAt = [&all](std::size_t i) { return TypingOutcome{i ? all[i - 1].endUnit : 0, false}; };
    // Post everything that is on a key now; stop at the first character that needs a mapping.
    // The user may press a modifier at any moment of a long text: each key first lets go of those held.
    std::size_t i = from;
    for (; i < all.size(); ++i) {
        if (!held_.clear()) {
            XFlush(d);
            done(stoppedAt(i));
            return next();
        }
        Stroke& s = all[i];
        if (!s.keycode) {
            const auto it = mapped_.find(s.keysym);
            if (it == mapped_.end()) break;
            postKey(it->second.first, it->second.second == 1, none);
            lastUsed_[it->second.first] = clock_.now();
            continue;
        }
        postKey(*s.keycode, s.shifted, none);
    }
    XFlush(d);
    if (i == all.size()) {
        done({all.empty() ? 0 : all.back().endUnit, true});
        return next();
    }
    if (spare_.empty()) {
        done(stoppedAt(i));
        return next();
    }
    // A receiver reads the whole key map when told of a change, so a code must not change while keys
    // typed on it may still be waiting there: only codes idle for a settle period are changed.
    // A receiver that answers pings is waited for before any change, so every code is free then.
    const Instant now = clock_.now();
    const bool pinged = pingTarget() != 0;
    std::vector<std::pair<int, int>> openSlots;  // (code, level) that may take a new character
    for (int code : spare_) {
        const auto last = lastUsed_.find(code);
        if (!pinged && last != lastUsed_.end() && now - last->second < settleDelay) continue;
        openSlots.emplace_back(code, 0);
        openSlots.emplace_back(code, 1);
    }
    // The batch: the characters ahead that are on no key, as many as there are openSlots; characters ahead
    // that already have a slot keep it.
    std::vector<unsigned long> wanted;
    std::set<unsigned long> wantedSet, keep;
    // Look ahead only as far as the slots reach, so that what is kept leaves room for what is new.
    for (std::size_t j = i; j < all.size(); ++j) {
        if (all[j].keycode) continue;
        const unsigned long sym = all[j].keysym;
        if (keep.contains(sym) || wantedSet.contains(sym)) continue;
        if (keep.size() + wanted.size() == openSlots.size()) break;
        if (mapped_.contains(sym)) {
            keep.insert(sym);
            continue;
        }
        wanted.push_back(sym);
        wantedSet.insert(sym);
    }
    std::erase_if(openSlots, [&](const std::pair<int, int>& s) {
        const auto use = spareUse_.find(s.first);
        return use != spareUse_.end() && keep.contains(use->second[s.second]);
    });
    std::size_t slot = 0;
    for (unsigned long sym : wanted) {
        if (slot == openSlots.size()) break;
        assign(openSlots[slot].first, openSlots[slot].second, sym);
        ++slot;
    }
    if (slot == 0) {
        // Every code is still busy: wait for them to settle, then try again.
        wait_ = clock_.after(settleDelay, this, [this, strokes, i, done = std::move(done), next = std::move(next)]() mutable {
            typeFrom(strokes, i, std::move(done), std::move(next));
        });
        return;
    }
    // First let the receiver take the keys already sent with the old mapping, then change it, then let it
    // take in the new one before its keys arrive; go on from the same character.
    // A window that takes pings but stops answering may still hold keys of the old mapping: changing it
    // would turn them into other characters, so typing stops there and the spare codes go back to empty,
    // which leaves the window exactly what was typed so far.
    auto stall = std::make_shared<std::function<void(TypingOutcome)>>(std::move(done));
    auto after = std::make_shared<std::function<void()>>(std::move(next));
    auto resume = std::make_shared<std::function<void()>>([this, strokes, i, stall, after] {
        typeFrom(strokes, i, std::move(*stall), std::move(*after));
    });
    const auto giveUp = [this, stall, after, outcome = stoppedAt(i)] {
        restoreSpares();
        (*stall)(outcome);
        (*after)();
    };
    barrier([this, d, resume, giveUp](bool answered) {
        if (!answered) return giveUp();
        writeSpares();
        XSync(d, False);
        ++remaps_;
        barrier([resume, giveUp](bool answered) { answered ? (*resume)() : giveUp(); });
    });
}

unsigned long X11Keyboard::pingTarget() const {
    Display* d = x_.display();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    for (Window w = focus; w && w != PointerRoot && w != DefaultRootWindow(d);) {
        Atom* list = nullptr;
        int count = 0;
        if (XGetWMProtocols(d, w, &list, &count)) {
            const bool takesPings = std::find(list, list + count, ping) != list + count;
            XFree(list);
            if (takesPings) return w;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        w = parent;
    }
    (void)protocols;
    return 0;
}

void X11Keyboard::barrier(std::function<void(bool)> then) {
    Display* d = x_.display();
    const Window target = pingTarget();
    if (!target) {
        wait_ = clock_.after(settleDelay, this, [then = std::move(then)] { then(true); });
        return;
    }
    if (!rootWatched_) {
        // Answers to pings go to the root window.
        x_.selectRootEvents(SubstructureNotifyMask | StructureNotifyMask);
        rootWatched_ = true;
    }
    const long token = nextPing_++;
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    auto once = std::make_shared<std::function<void(bool)>>(std::move(then));
    auto finish = [this, once](bool answered) {
        // A second call (the answer queued while the timeout read it too) must leave alone the
        // subscription and timer that a later barrier now owns.
        if (!*once) return;
        if (pingSubscription_) x_.unsubscribe(pingSubscription_);
        pingSubscription_ = 0;
        wait_.cancel();
        auto run = std::move(*once);
        *once = nullptr;
        run(answered);
    };
    auto heard = std::make_shared<bool>(false);
    if (pingSubscription_) x_.unsubscribe(pingSubscription_);
    pingSubscription_ = x_.subscribe([this, protocols, ping, token, finish, heard](XEvent& e) {
        if (e.type == ClientMessage && e.xclient.message_type == protocols && Atom(e.xclient.data.l[0]) == ping &&
            e.xclient.data.l[1] == token) {
            *heard = true;
            // Not from inside the connection's dispatch: the next step may subscribe again.
            QMetaObject::invokeMethod(this, [finish] { finish(true); }, Qt::QueuedConnection);
        }
    });
    // When this process was the one held up, the answer may already wait in the socket or in Xlib's
    // queue, behind the timer: read everything the server has before calling the window silent.
    wait_ = clock_.after(pingTimeout, this, [this, d, finish, heard] {
        XSync(d, False);
        x_.pump();
        finish(*heard);
    });
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(ping);
    ev.xclient.data.l[1] = token;
    ev.xclient.data.l[2] = long(target);
    XSendEvent(d, target, False, NoEventMask, &ev);
    XFlush(d);
}

void X11Keyboard::assign(int keycode, int level, unsigned long keysym) {
    auto& levels = spareUse_[keycode];
    if (levels[level] != NoSymbol) mapped_.erase(levels[level]);
    levels[level] = keysym;
    mapped_[keysym] = {keycode, level};
    dirty_.insert(keycode);
}

// Writes the changed spare codes in runs of consecutive codes, one request (and one notice to every
// client) per run; keys of the real map are never rewritten.
void X11Keyboard::writeSpares() {
    Display* d = x_.display();
    std::size_t i = 0;
    while (i < spare_.size()) {
        std::size_t j = i;
        while (j + 1 < spare_.size() && spare_[j + 1] == spare_[j] + 1) ++j;
        bool changed = false;
        std::vector<KeySym> syms;
        for (std::size_t k = i; k <= j; ++k) {
            changed = changed || dirty_.contains(spare_[k]);
            const auto use = spareUse_.find(spare_[k]);
            syms.push_back(use == spareUse_.end() ? NoSymbol : use->second[0]);
            syms.push_back(use == spareUse_.end() ? NoSymbol : use->second[1]);
        }
        if (changed) XChangeKeyboardMapping(d, spare_[i], 2, syms.data(), int(j - i + 1));
        i = j + 1;
    }
    dirty_.clear();
}

void X11Keyboard::restoreSpares() {
    Display* d = x_.display();
    if (!d || spareUse_.empty()) return;
    for (const auto& [code, levels] : spareUse_) dirty_.insert(code);
    spareUse_.clear();
    mapped_.clear();
    writeSpares();
    XFlush(d);
}

void X11Keyboard::armRestore() {
    if (spareUse_.empty()) return;
    restore_ = clock_.after(restoreAfter, this, [this] {
        if (!running_) restoreSpares();
    });
}

}  // namespace orvelle::input
