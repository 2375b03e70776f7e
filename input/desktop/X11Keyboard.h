#pragma once

#include "core/Clock.h"
#include "core/TypingOutcome.h"
#include "input/desktop/X11HeldModifiers.h"

#include <QObject>
#include <QString>

#include <array>
#include <set>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvelle::input {

class X11Connection;
class X11RawInput;

// Synthetic keystrokes through XTest. Keys on the keyboard map are pressed at once; any other character
// is typed by mapping spare key codes to its keysym for a while. Receivers must see a new mapping before
// its keys arrive, so characters are mapped in batches (many spare key codes at once, one wait for the
// change to settle, then the whole batch is typed) and the spare codes are put back once typing has been
// idle for a while. Operations run strictly in the order they were asked for. No key goes out with a
// modifier the user holds: those are let go of first and pressed again once the queue is done.
class X11Keyboard : public QObject {
    Q_OBJECT
public:
    enum Modifier : unsigned { none = 0, shift = 1, control = 2 };

    X11Keyboard(X11Connection& x, X11RawInput& raw, Clock& clock, QObject* parent = nullptr);
    ~X11Keyboard() override;

    // The XTest extension is there.
    bool isAvailable() const { return available_; }

    // Presses one key (by keysym) `count` times with the given modifiers held; false when the key is not
    // on the keyboard map, XTest is missing, or a modifier the user holds cannot be let go of.
    void press(unsigned long keysym, unsigned modifiers, int count, std::function<void(bool)> done);
    // Types the text scalar by scalar, a line feed as Shift+Return as in every text field. Incomplete when
    // XTest is missing or a character has no keysym (nothing typed), or when the window stopped answering
    // as the map had to change: it then holds exactly the units reported, and nothing more of the text is
    // typed. A modifier the user holds that cannot be let go of stops it the same way.
    void type(const QString& text, std::function<void(TypingOutcome)> done);

    // How long a receiver that does not answer pings gets to take in a new mapping before its keys
    // arrive (measured under load: 120 ms lost characters now and then, 150 ms did not).
    std::chrono::milliseconds settleDelay{150};
    // How long a window that takes pings may go without answering before typing into it stops: a busy
    // window gets seconds, as window managers give it before calling it unresponsive.
    std::chrono::milliseconds pingTimeout{5000};
    // How long typing must be idle before the spare key codes are put back.
    std::chrono::milliseconds restoreAfter{1500};

    std::size_t spareKeycodeCount() const { return spare_.size(); }
    // Batches that needed a new mapping since the start (for measurements).
    int remapCount() const { return remaps_; }

private:
    struct Stroke {
        unsigned long keysym;
        std::optional<int> keycode;  // none until mapped onto a spare code
        bool shifted = false;
        qsizetype endUnit = 0;  // the text's UTF-16 units up to and with this character
    };
    using Job = std::function<void(std::function<void()> next)>;

    void enqueue(Job job);
    void runNext();
    void loadKeymap();
    std::optional<std::pair<int, bool>> keyOnMap(unsigned long keysym) const;
    void postKey(int keycode, bool shifted, unsigned modifiers);
    void typeFrom(std::shared_ptr<std::vector<Stroke>> strokes, std::size_t from,
                  std::function<void(TypingOutcome)> done, std::function<void()> next);
    void assign(int keycode, int level, unsigned long keysym);
    void writeSpares();
    void restoreSpares();
    void armRestore();
    // Calls `then(true)` once the focused window has handled everything sent to it so far: it answers a
    // _NET_WM_PING after the events before it. Windows that do not take pings get the settle delay; one
    // that takes them but does not answer within pingTimeout gets `then(false)`.
    void barrier(std::function<void(bool)> then);
    unsigned long pingTarget() const;

    X11Connection& x_;
    Clock& clock_;
    X11HeldModifiers held_;
    bool available_ = false;
    int minKeycode_ = 8, maxKeycode_ = 255;
    std::map<unsigned long, std::pair<int, bool>> onMap_;  // keysym -> (keycode, shift) of the real map
    std::vector<int> spare_;                              // key codes with no symbol
    std::map<unsigned long, std::pair<int, int>> mapped_;  // keysym -> (spare key code, level) carrying it
    std::map<int, std::array<unsigned long, 2>> spareUse_;  // spare key code -> its two levels
    std::set<int> dirty_;                                  // spare codes changed since the last write
    std::map<int, Instant> lastUsed_;                     // spare key code -> when a key was last typed on it
    int shiftKeycode_ = 0, controlKeycode_ = 0;
    std::deque<Job> jobs_;
    bool running_ = false;
    int remaps_ = 0;
    long nextPing_ = 1;
    int pingSubscription_ = 0;
    bool rootWatched_ = false;
    TimerHandle wait_;
    TimerHandle restore_;
};

}  // namespace orvelle::input
