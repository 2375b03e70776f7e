/*
 * Waits with a time limit until the test window, the workspace and the accessibility tree show
 * what a test asked for.
 */
#include "input/testsupport/DesktopSession.h"

#include "testing/EventLoop.h"

namespace orvelle::testing {

using namespace std::chrono_literals;

bool DesktopSession::focus(const QString& field) {
    if (!app.focus(field)) return false;
    if (!waitUntil([&] {
            const auto f = workspace.frontmost();
            return f && f->pid == app.pid();
        }))
        return false;
    // A failed read counts as not yet, so the wait goes on until the bus names the field.
    return waitUntil([&] {
        const auto e = ax.focusedElement(app.pid());
        return e && (*e)->name() == field;
    });
}

void DesktopSession::waitForResult(const std::function<bool()>& arrived) { waitUntil(arrived, 30s); }

bool DesktopSession::fieldHolds(const QString& field, const QString& text) {
    return waitUntil([&] { return app.text(field) == text; }, 10s);
}

}  // namespace orvelle::testing
