#pragma once

#include <QString>

#include <set>
#include <vector>

namespace orvelle::testing {

// Keys pressed "by the user": XTest events on a connection of their own, not announced as ours. They come
// from the server's XTest keyboard, as our own synthetic keys do, or from its keyboard device (Xvfb's),
// as a key on a real keyboard would.
class UserKeyboard {
public:
    enum class Device { xtest, keyboard };
    explicit UserKeyboard(Device device = Device::xtest);
    ~UserKeyboard();
    bool isOpen() const { return display_ != nullptr && (device_ == Device::xtest || keyboard_ != nullptr); }
    // Keysym names as X spells them: "Control_R", "Return", "KP_Enter", "a".
    void down(const char* keysym);
    void up(const char* keysym);
    void tap(const char* keysym);
    // Holds the modifiers in order, taps the key, lets go in reverse order.
    void chord(const std::vector<const char*>& held, const char* keysym);
    void click();
    // The pointer, in root-window pixels; buttons as X numbers them (1 left, 3 right).
    void moveTo(int x, int y);
    void press(int button);
    void release(int button);
    // Returns once the server has handled everything sent so far, so its events are already queued to
    // every listener.
    void sync();

private:
    void key(const char* keysym, bool press);
    void post(unsigned keycode, bool press);

    void* display_ = nullptr;
    Device device_;
    void* keyboard_ = nullptr;  // the keyboard device, opened when keys come from it
    std::set<unsigned> down_;   // let go of at the end, also when a test stopped part-way
};

}  // namespace orvelle::testing
