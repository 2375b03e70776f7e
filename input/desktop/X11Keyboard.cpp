#include "input/desktop/X11Keyboard.h"

#include "input/desktop/X11Connection.h"
#include "input/desktop/X11RawInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <set>

namespace orvelle {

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

X11Keyboard::X11Keyboard(X11Connection& x, Clock& clock, QObject* parent) : QObject(parent), x_(x), clock_(clock) {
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
        if (key) {
            for (int i = 0; i < count; ++i) postKey(key->first, key->second, modifiers);
            XFlush(x_.display());
        }
        done(key.has_value());
        next();
    });
}

void X11Keyboard::type(const QString& text, std::function<void(bool)> done) {
    enqueue([this, text, done = std::move(done)](std::function<void()> next) mutable {
        if (!available_) {
            done(false);
            return next();
        }
        auto strokes = std::make_shared<std::vector<Stroke>>();
        for (char32_t c : text.toUcs4()) {
            const unsigned long sym = keysymFor(c);
            if (sym == NoSymbol) {
                done(false);
                return next();
            }
            Stroke s{sym, std::nullopt, false};
            if (const auto key = keyOnMap(sym)) {
                s.keycode = key->first;
                s.shifted = key->second;
            }
            strokes->push_back(s);
        }
        typeFrom(strokes, 0, std::move(done), std::move(next));
    });
}

void X11Keyboard::typeFrom(std::shared_ptr<std::vector<Stroke>> strokes, std::size_t from,
                           std::function<void(bool)> done, std::function<void()> next) {
    Display* d = x_.display();
    std::vector<Stroke>& all = *strokes;
    // Post everything that is on a key now; stop at the first character that needs a mapping.
    std::size_t i = from;
    for (; i < all.size(); ++i) {
        Stroke& s = all[i];
        if (!s.keycode) {
            if (const auto it = mapped_.find(s.keysym); it != mapped_.end()) s.keycode = it->second;
            else break;
        }
        postKey(*s.keycode, s.shifted, none);
    }
    XFlush(d);
    if (i == all.size()) {
        done(true);
        return next();
    }
    if (spare_.empty()) {
        done(false);
        return next();
    }
    // The batch: the characters ahead that need a spare code, as many as there are spare codes. Codes
    // that carry characters of this batch stay; the others are reused.
    std::vector<unsigned long> wanted;
    std::set<unsigned long> wantedSet;
    for (std::size_t j = i; j < all.size() && wanted.size() < spare_.size(); ++j) {
        const unsigned long sym = all[j].keysym;
        if (all[j].keycode || keyOnMap(sym) || wantedSet.contains(sym)) continue;
        wanted.push_back(sym);
        wantedSet.insert(sym);
    }
    std::vector<int> free;
    for (int code : spare_) {
        const auto use = spareUse_.find(code);
        if (use == spareUse_.end() || !wantedSet.contains(use->second)) free.push_back(code);
    }
    std::size_t slot = 0;
    for (unsigned long sym : wanted) {
        if (mapped_.contains(sym)) continue;
        if (slot == free.size()) break;
        assign(free[slot++], sym);
    }
    writeSpares();
    XSync(d, False);
    ++remaps_;
    // Give the receivers time to take in the new mapping, then go on from the same character.
    wait_ = clock_.after(settleDelay, this, [this, strokes, i, done = std::move(done), next = std::move(next)]() mutable {
        typeFrom(strokes, i, std::move(done), std::move(next));
    });
}

void X11Keyboard::assign(int keycode, unsigned long keysym) {
    if (const auto old = spareUse_.find(keycode); old != spareUse_.end()) mapped_.erase(old->second);
    spareUse_[keycode] = keysym;
    mapped_[keysym] = keycode;
}

// Writes the spare codes in runs of consecutive codes, one request (and one notice to every client) per
// run; keys of the real map are never rewritten.
void X11Keyboard::writeSpares() {
    Display* d = x_.display();
    std::size_t i = 0;
    while (i < spare_.size()) {
        std::size_t j = i;
        while (j + 1 < spare_.size() && spare_[j + 1] == spare_[j] + 1) ++j;
        std::vector<KeySym> syms;
        for (std::size_t k = i; k <= j; ++k) {
            const auto use = spareUse_.find(spare_[k]);
            const KeySym s = use == spareUse_.end() ? NoSymbol : use->second;
            syms.push_back(s);
            syms.push_back(s);
        }
        XChangeKeyboardMapping(d, spare_[i], 2, syms.data(), int(j - i + 1));
        i = j + 1;
    }
}

void X11Keyboard::restoreSpares() {
    Display* d = x_.display();
    if (!d || spareUse_.empty()) return;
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

}  // namespace orvelle
