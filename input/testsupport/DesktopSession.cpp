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
    return waitUntil([&] {
        const auto e = ax.focusedElement(app.pid());
        return e && (*e)->name() == field;
    });
}

std::optional<bool> DesktopSession::await(const std::function<void(std::function<void(bool)>)>& operation) {
    std::optional<bool> result;
    operation([&](bool ok) { result = ok; });
    waitUntil([&] { return result.has_value(); }, 30s);
    return result;
}

bool DesktopSession::fieldHolds(const QString& field, const QString& text) {
    return waitUntil([&] { return app.text(field) == text; }, 10s);
}

}  // namespace orvelle::testing
