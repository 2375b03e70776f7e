#pragma once

#include <QString>

namespace orvelle::testing {

// Keys pressed "by the user": XTest events on a connection of their own, not announced as ours.
class UserKeyboard {
public:
    UserKeyboard();
    ~UserKeyboard();
    bool isOpen() const { return display_ != nullptr; }
    // Keysym names as X spells them: "Control_R", "Return", "KP_Enter", "a".
    void down(const char* keysym);
    void up(const char* keysym);
    void tap(const char* keysym);
    void click();

private:
    void* display_ = nullptr;
};

}  // namespace orvelle::testing
