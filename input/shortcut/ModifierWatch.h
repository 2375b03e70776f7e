#pragma once

#include "input/shortcut/ShortcutModifierKey.h"

#include <functional>

namespace orvelle::input {

// A listen-only, system-wide watch of the shortcut keys and shift.
class ModifierWatch {
public:
    using Handler = std::function<void(const ShortcutKeySet& keys, bool shift)>;
    virtual ~ModifierWatch() = default;
    // Whether a watch may be installed at all (on X11: the server offers XInput 2).
    virtual bool isPermitted() const = 0;
    // Starts watching; false when the watch cannot be set up. A second install replaces the handler.
    virtual bool install(Handler handler) = 0;
    virtual void remove() = 0;
    virtual bool isInstalled() const = 0;
    // The watch sees keys pressed in other applications too.
    virtual bool seesOtherApplications() const = 0;
};

}  // namespace orvelle::input
