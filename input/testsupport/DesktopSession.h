#pragma once

#include "core/Clock.h"
#include "input/desktop/AtSpiAccessibility.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11Keyboard.h"
#include "input/desktop/X11RawInput.h"
#include "input/desktop/X11Workspace.h"
#include "input/testsupport/TextFieldsApp.h"
#include "input/text/KeystrokeInsertion.h"

#include <QString>

#include <functional>
#include <optional>
#include <ostream>
#include <type_traits>

namespace orvelle {
inline void PrintTo(const TypingOutcome& o, std::ostream* os) {
    *os << (o.complete ? "all " : "stopped after ") << o.units << " units";
}
}  // namespace orvelle

namespace orvelle::testing {

// The real desktop of the test session (its Xvfb and accessibility bus) with the test window running.
struct DesktopSession {
    SystemClock clock;
    input::X11Connection x;
    input::X11RawInput raw{x};
    input::X11Keyboard keyboard{x, raw, clock};
    input::X11Workspace workspace{x};
    input::AtSpiAccessibility ax;
    input::KeystrokeInsertion keys{keyboard, workspace};
    TextFieldsApp app;

    // The window is running and the session can type into it and read it.
    bool ready() const { return x.isOpen() && keyboard.isAvailable() && ax.isTrusted() && app.isRunning(); }
    // Gives the field the focus and waits until the desktop and the accessibility bus both say so.
    bool focus(const QString& field);
    // Waits (bounded) for an operation that reports through a done callback.
    template <typename Result = bool>
    static std::optional<Result> await(
        const std::type_identity_t<std::function<void(std::function<void(Result)>)>>& operation) {
        std::optional<Result> result;
        operation([&](Result r) { result = r; });
        waitForResult([&] { return result.has_value(); });
        return result;
    }
    // Waits until the field (read from the window itself) holds `text`.
    bool fieldHolds(const QString& field, const QString& text);

private:
    static void waitForResult(const std::function<bool()>& arrived);
};

}  // namespace orvelle::testing
