/*
 * Hands the reading, typing and copying of text to the input objects and the clipboard, and turns
 * the current focus into a mark that can be checked later. The mark stores the front application's
 * pid and focused element, then looks both up afresh when asked. All collaborators are held by
 * reference: they must outlive this object, and the accessibility and workspace objects must
 * outlive its marks too.
 */
#include "settingsmodels/DesktopSelectionAccess.h"

#include "input/desktop/Accessibility.h"
#include "input/desktop/Workspace.h"
#include "input/text/KeystrokeInsertion.h"
#include "input/text/Selection.h"

#include <QClipboard>

namespace orvelle::settingsmodels {

namespace {

// The front application and its focused element when the mark was made; an application without an
// accessibility tree is remembered by itself.
class DesktopFocusMark final : public FocusMark {
public:
    DesktopFocusMark(input::Accessibility& accessibility, input::Workspace& workspace, qint64 pid, input::AxElementRef element)
        : accessibility_(accessibility), workspace_(workspace), pid_(pid), element_(std::move(element)) {}

    bool stillFocused() const override {
        const auto front = workspace_.frontmost();
        if (!front || front->pid != pid_) return false;
        // Without an element the pid is all there is to compare, so a move between fields of that
        // application goes unnoticed.
        if (!element_) return true;
        const auto focused = accessibility_.focusedElement(pid_);
        // The lookup can fail or find no element; either counts as focus lost.
        return focused && *focused && (*focused)->sameAs(*element_);
    }

private:
    input::Accessibility& accessibility_;
    input::Workspace& workspace_;
    qint64 pid_;
    input::AxElementRef element_;
};

}  // namespace

DesktopSelectionAccess::DesktopSelectionAccess(input::Selection& selection, input::KeystrokeInsertion& keys,
                                               input::Accessibility& accessibility, input::Workspace& workspace, QClipboard& clipboard)
    : selection_(selection), keys_(keys), accessibility_(accessibility), workspace_(workspace), clipboard_(clipboard) {}

std::optional<QString> DesktopSelectionAccess::readSelectedText() { return selection_.readSelectedText(); }

bool DesktopSelectionAccess::isFocusedInGoogleDocs() { return selection_.isFocusedInGoogleDocs(); }

void DesktopSelectionAccess::readHighlightByCopying(std::function<void(std::optional<QString>)> done) {
    selection_.readHighlightByCopying(std::move(done));
}

std::unique_ptr<FocusMark> DesktopSelectionAccess::markFocus() {
    const auto front = workspace_.frontmost();
    if (!front) return nullptr;
    const auto focused = accessibility_.focusedElement(front->pid);
    // A failed lookup is stored as no element, so the mark then goes by the application alone.
    return std::make_unique<DesktopFocusMark>(accessibility_, workspace_, front->pid, focused ? *focused : nullptr);
}

void DesktopSelectionAccess::insertText(const QString& text, std::function<void(bool)> done) {
    // The caller learns only whether all the text was typed; a partial insertion reports false.
    keys_.insertText(text, [done = std::move(done)](TypingOutcome typed) { done(typed.complete); });
}

void DesktopSelectionAccess::copyToClipboard(const QString& text) {
    clipboard_.clear();
    clipboard_.setText(text);
}

}  // namespace orvelle::settingsmodels
