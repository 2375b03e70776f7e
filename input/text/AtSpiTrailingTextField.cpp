/*
 * Reads and edits the focused text field of one application, identified by its process id. Each
 * operation first checks that this application is in front; if not, it reports failure through its
 * callback and touches nothing. snapshot() and select() go through the accessibility element,
 * while the other edits send keystrokes and pass on their result. The Google Docs verdict lives in
 * a shared object, so instances given the same one agree on it.
 */
#include "input/text/AtSpiTrailingTextField.h"

#include "input/InputLog.h"
#include "input/text/KeystrokeInsertion.h"
#include "input/text/Selection.h"

namespace orvelle::input {

AtSpiTrailingTextField::AtSpiTrailingTextField(std::optional<qint64> app, std::shared_ptr<Remembered> remembered,
                                           Selection& selection, KeystrokeInsertion& keys, QObject* parent)
    : QObject(parent), app_(app), remembered_(std::move(remembered)), selection_(selection), keys_(keys) {}

bool AtSpiTrailingTextField::rememberedAppInFront() const {
    if (!app_) return false;
    const auto front = selection_.workspace().frontmost();
    return front && front->pid == *app_;
}

// Folds no permission, another application in front, a failed lookup and an empty result into one
// null reference, so callers need a single check.
AxElementRef AtSpiTrailingTextField::focusedElement() const {
    if (!selection_.accessibility().isTrusted() || !rememberedAppInFront()) return nullptr;
    const auto focused = selection_.accessibility().focusedElement(*app_);
    return focused ? *focused : nullptr;
}

void AtSpiTrailingTextField::snapshot(std::function<void(std::optional<TrailingFieldSnapshot>)> done) {
    const AxElementRef element = focusedElement();
    if (!element) {
        // Waking needs only a running application, not one in front, so a later snapshot may
        // succeed even though this one gives up.
        if (app_ && selection_.workspace().isRunning(*app_)) {
            // The name is only for the wake-up's log line.
            RunningApplication app{*app_, {}, {}};
            if (const auto front = selection_.workspace().frontmost(); front && front->pid == *app_) app = *front;
            selection_.wakeAccessibilityTree(app);
        }
        ORV_LOG(replace) << "snapshot — no readable focused field, replacing without reading";
        return done(std::nullopt);
    }
    // Decided at the first snapshot that finds an element and then kept, even if focus moves to
    // another element.
    if (!remembered_->isGoogleDocs) remembered_->isGoogleDocs = Selection::isInGoogleDocsWebArea(element);
    if (*remembered_->isGoogleDocs) {
        ORV_LOG(replace) << "snapshot — Google Docs, whose field does not hold the document; replacing without reading";
        return done(std::nullopt);
    }
    const auto text = element->value();
    if (!text) {
        ORV_LOG(replace) << "snapshot — the field has no readable value";
        return done(std::nullopt);
    }
    const auto range = element->selectedRange();
    if (!range) {
        ORV_LOG(replace) << "snapshot — the field has no readable selection";
        return done(std::nullopt);
    }
    // Offsets count UTF-16 units, as QString does. With "abcdef" (6 units) a selection of 5 to 8
    // is refused, while 6 to 6, a caret at the end, passes.
    if (range->lower < 0 || range->length() < 0 || range->upper > text->size()) {
        ORV_LOG(replace) << "snapshot — the selection does not fit the value";
        return done(std::nullopt);
    }
    ORV_LOG(replace) << "snapshot — " << text->size() << " units, selection at " << range->lower << " length "
                     << range->length();
    done(TrailingFieldSnapshot{*text, *range});
}

void AtSpiTrailingTextField::select(UnitRange range, std::function<void(bool)> done) {
    const AxElementRef element = focusedElement();
    if (!element || range.lower < 0 || range.upper < range.lower) return done(false);
    // Success means that the request was accepted; a caller that needs the new selection should
    // read it back.
    done(element->setSelectedRange(range) == AxStatus::success);
}

void AtSpiTrailingTextField::extendSelectionLeft(qsizetype count, std::function<void(bool)> done) {
    if (!rememberedAppInFront()) return done(false);
    keys_.pressKey(VirtualKey::leftArrow, KeyFlags::shift, count, std::move(done));
}

void AtSpiTrailingTextField::collapseSelectionRight(std::function<void(bool)> done) {
    if (!rememberedAppInFront()) return done(false);
    // One plain Right press drops a selection and leaves the caret at its right end.
    keys_.pressKey(VirtualKey::rightArrow, 0, 1, std::move(done));
}

void AtSpiTrailingTextField::deleteBackward(qsizetype count, std::function<void(bool)> done) {
    if (!rememberedAppInFront()) return done(false);
    keys_.deleteBackward(count, std::move(done));
}

void AtSpiTrailingTextField::type(const QString& text, std::function<void(bool)> done) {
    if (!rememberedAppInFront()) return done(false);
    // Partly typed text counts as failure, since only a complete outcome reports true.
    keys_.insertText(text, [done = std::move(done)](TypingOutcome typed) { done(typed.complete); });
}

void AtSpiTrailingTextField::pause(Duration duration, std::function<void()> done) {
    // Finished timers are removed first, so the list does not grow with each pause.
    std::erase_if(pauses_, [](const TimerHandle& t) { return !t.active(); });
    pauses_.push_back(selection_.clock().after(duration, this, std::move(done)));
}

}  // namespace orvelle::input
