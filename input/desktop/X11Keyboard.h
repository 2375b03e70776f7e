#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvelle {

class X11Connection;

// Synthetic keystrokes through XTest. Keys on the keyboard map are pressed at once; any other character
// is typed by mapping spare key codes to its keysym for a while. Receivers must see a new mapping before
// its keys arrive, so characters are mapped in batches (many spare key codes at once, one wait for the
// change to settle, then the whole batch is typed) and the spare codes are put back once typing has been
// idle for a while. Operations run strictly in the order they were asked for.
class X11Keyboard : public QObject {
    Q_OBJECT
public:
    enum Modifier : unsigned { none = 0, shift = 1, control = 2 };

    X11Keyboard(X11Connection& x, Clock& clock, QObject* parent = nullptr);
    ~X11Keyboard() override;

    // The XTest extension is there.
    bool isAvailable() const { return available_; }

    // Presses one key (by keysym) `count` times with the given modifiers held; false when the key is not
    // on the keyboard map or XTest is missing.
    void press(unsigned long keysym, unsigned modifiers, int count, std::function<void(bool)> done);
    // Types the text scalar by scalar; false when XTest is missing or a character has no keysym.
    void type(const QString& text, std::function<void(bool)> done);

    // How long receivers get to take in a new mapping before its keys arrive.
    std::chrono::milliseconds settleDelay{120};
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
    };
    using Job = std::function<void(std::function<void()> next)>;

    void enqueue(Job job);
    void runNext();
    void loadKeymap();
    std::optional<std::pair<int, bool>> keyOnMap(unsigned long keysym) const;
    void postKey(int keycode, bool shifted, unsigned modifiers);
    void typeFrom(std::shared_ptr<std::vector<Stroke>> strokes, std::size_t from, std::function<void(bool)> done,
                  std::function<void()> next);
    void assign(int keycode, unsigned long keysym);
    void writeSpares();
    void restoreSpares();
    void armRestore();

    X11Connection& x_;
    Clock& clock_;
    bool available_ = false;
    int minKeycode_ = 8, maxKeycode_ = 255;
    std::map<unsigned long, std::pair<int, bool>> onMap_;  // keysym -> (keycode, shift) of the real map
    std::vector<int> spare_;                              // key codes with no symbol
    std::map<unsigned long, int> mapped_;                 // keysym -> spare key code now carrying it
    std::map<int, unsigned long> spareUse_;               // spare key code -> keysym
    int shiftKeycode_ = 0, controlKeycode_ = 0;
    std::deque<Job> jobs_;
    bool running_ = false;
    int remaps_ = 0;
    TimerHandle wait_;
    TimerHandle restore_;
};

}  // namespace orvelle
