/*
 * Answers, through the accessibility tree, whether the front application's focused element takes
 * text and whether it holds a selection that can be replaced. Both questions first rule out
 * missing trust, no front application and our own window, then go through readFocus(). The read it
 * delivers ends in judge(), with a three-way answer, or in check(), with a logged yes or no. The
 * callback may run before the asking call returns or later from the clock, so callers have to cope
 * with both. Where sizes or frames cannot be read, the selection gets the benefit of the doubt.
 */
#include "input/text/FocusedElementProbe.h"

#include "input/InputLog.h"
#include "input/text/Selection.h"

namespace orvelle::input {

namespace {
// The names and roles from these two go only into reasons and log lines, so a "?" for a missing
// one changes no decision.
QString nameOf(const RunningApplication& app) { return app.name.isEmpty() ? QStringLiteral("?") : app.name; }
QString roleOf(const AxElement& e) { return e.role().value_or(QStringLiteral("?")); }
}  // namespace

// Only a reference is kept, so the Selection has to outlive the probe.
FocusedElementProbe::FocusedElementProbe(Selection& selection, QObject* parent) : QObject(parent), selection_(selection) {}

bool FocusedElementProbe::meets(const QRectF& a, const QRectF& b) {
    // All comparisons include equality: a rectangle from 0 to 10 and one from 10 to 20 meet, as 10
    // <= 10. QRectF::intersects() would say no to a shared edge.
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

void FocusedElementProbe::readFocus(const RunningApplication& app,
                              std::function<void(std::expected<AxElementRef, AxStatus>)> then) {
    auto first = selection_.accessibility().focusedElement(app.pid);
    // The order of the conditions matters: the wake-up is tried only when the read failed with
    // noValue. A found element, any other error or a wake-up that returns false is passed on at
    // once.
    if (first || first.error() != AxStatus::noValue || !selection_.wakeAccessibilityTree(app)) return then(first);
    // One second look, at the same application, once the tree had a moment to be built.
    std::erase_if(waits_, [](const TimerHandle& t) { return !t.active(); });
    // The process id is carried along instead of asking for the front application again, because
    // the user may have switched within the 250 ms and the answer is given under the first one's
    // name. Whatever this second read brings is final, noValue included.
    waits_.push_back(selection_.clock().after(secondLookDelay, this, [this, pid = app.pid, then = std::move(then)] {
        then(selection_.accessibility().focusedElement(pid));
    }));
}

void FocusedElementProbe::probeTextField(std::function<void(TextFieldProbe)> done) {
    // Trust is asked first; without it even our own window gets this answer.
    if (!selection_.accessibility().isTrusted()) return done(TextFieldProbe::cannotTell("no accessibility trust"));
    const auto front = selection_.workspace().frontmost();
    if (!front) return done(TextFieldProbe::cannotTell("no frontmost application"));
    if (front->pid == selection_.workspace().ownPid()) {
        // Keys typed into our own window land on whatever holds its keyboard: on a button, each space would
        // press it. Text goes there only when a field holds the keyboard.
        const auto takesText = selection_.workspace().ownFocusTakesText();
        // An empty optional means we don't know what holds our keyboard, which is a different
        // answer from a known "no field" below.
        if (!takesText) return done(TextFieldProbe::cannotTell("our own window"));
        return done(*takesText ? TextFieldProbe::field() : TextFieldProbe::noField("our own window: no field has the keyboard"));
    }
    // The application is copied into the callback, since `front` is gone by the time a delayed
    // second look arrives.
    readFocus(*front, [this, app = *front, done = std::move(done)](auto read) { done(judge(app, read)); });
}

// Turns one read into field, noField or cannotTell. noField is kept for cases where something
// definite was learned; a failed or missing answer becomes cannotTell.
TextFieldProbe FocusedElementProbe::judge(const RunningApplication& app, const std::expected<AxElementRef, AxStatus>& read) const {
    const QString name = nameOf(app);
    if (!read && read.error() == AxStatus::noValue) {
        // noValue has two meanings. For a Chromium-family application, or one in the list of
        // manual accessibility, the tree may simply not be there yet; for others it means that
        // nothing has the focus.
        if (Selection::isChromiumFamily(app) || selection_.manualAccessibilityPIDs().contains(app.pid))
            return TextFieldProbe::cannotTell(name + ": no accessibility tree yet");
        return TextFieldProbe::noField(name + ": nothing focused");
    }
    // A read can also succeed with a null element. There is no error code then, so 0 is printed.
    if (!read || !*read)
        return TextFieldProbe::cannotTell(name + ": focus not readable (" + QString::number(read ? 0 : int(read.error())) + ")");
    const AxElement& element = **read;
    const QString role = roleOf(element);
    // Comes before the attributes are asked, so a password field is never reported as a field even
    // if it is settable.
    if (element.isSecure()) return TextFieldProbe::cannotTell(name + ": secure field");
    bool answered = false;
    for (const QString& attribute : settableTextAttributes) {
        const auto settable = element.isSettable(attribute);
        if (settable && *settable) return TextFieldProbe::field();
        // A plain "not settable" and "unsupported" are both real answers. One of them among two
        // failures is enough for noField; three failures such as cannotComplete leave it at
        // cannotTell.
        if (settable || settable.error() == AxStatus::attributeUnsupported) answered = true;
    }
    if (answered) return TextFieldProbe::noField(name + ": " + role + " is not editable");
    return TextFieldProbe::cannotTell(name + ": " + role + " did not answer");
}

void FocusedElementProbe::checkEditableSelection(std::function<void(bool)> done) {
    if (!selection_.accessibility().isTrusted()) {
        ORV_LOG(selection) << "selection check — no accessibility trust";
        return done(false);
    }
    const auto front = selection_.workspace().frontmost();
    // Our own window is simply "no" here, and unlike the missing trust it leaves no log line.
    if (!front || front->pid == selection_.workspace().ownPid()) return done(false);
    readFocus(*front, [this, name = nameOf(*front), done = std::move(done)](auto read) { done(check(name, read)); });
}

// Same order as judge(), but with a yes or no for an answer: whatever could not be read counts as
// no. The cheap refusals come first and the geometry last.
bool FocusedElementProbe::check(const QString& name, const std::expected<AxElementRef, AxStatus>& read) const {
    if (!read || !*read) {
        ORV_LOG(selection) << "selection check — " << name << ": no focused element (" << (read ? 0 : int(read.error())) << ")";
        return false;
    }
    const AxElementRef& element = *read;
    const QString role = roleOf(*element);
    if (element->isSecure()) {
        ORV_LOG(selection) << "selection check — " << name << ": secure field";
        return false;
    }
    bool editable = false;
    for (const QString& attribute : settableTextAttributes) {
        // An error is treated like "not settable" here; the first settable attribute ends the
        // search.
        const auto settable = element->isSettable(attribute);
        if (settable && *settable) {
            editable = true;
            break;
        }
    }
    if (!editable) {
        ORV_LOG(selection) << "selection check — " << name << ": " << role << " is not editable";
        return false;
    }
    if (const auto range = element->selectedRange()) {
        // A caret is a range of length 0, so there is nothing to replace.
        if (range->length() < 1) {
            ORV_LOG(selection) << "selection check — " << name << ": " << role << ", nothing selected";
            return false;
        }
        const bool visible = isRangeVisible(*range, *element);
        // The Google Docs question is asked only for a selection that looks invisible. Inside such
        // a document it counts all the same.
        if (visible || !Selection::isInGoogleDocsWebArea(element)) return logVisibility(visible, name, role);
        ORV_LOG(selection) << "selection check — " << name << ": " << role << ", Google Docs highlight";
        return true;
    }
    // Reached only when the element gives no range; the selected text then has to prove that there
    // is a selection.
    const auto selected = element->selectedText();
    if (!selected || selected->isEmpty()) {
        ORV_LOG(selection) << "selection check — " << name << ": " << role << ", no range and no selected text";
        return false;
    }
    // Stays true when the element has no readable frame.
    bool visible = true;
    if (const auto frame = elementFrame(*element)) {
        const auto window = windowFrame(*element);
        // With no position for the text itself, the whole element is judged: 4 by 4 at least and
        // meeting the window, if the window's frame is known.
        visible = frame->width() >= 4 && frame->height() >= 4 && (!window || meets(*frame, *window));
        if (!visible && Selection::isInGoogleDocsWebArea(element)) {
            ORV_LOG(selection) << "selection check — " << name << ": " << role << ", Google Docs highlight";
            return true;
        }
    }
    return logVisibility(visible, name, role);
}

std::optional<QRectF> FocusedElementProbe::elementFrame(const AxElement& element) {
    const auto frame = element.frame();
    if (!frame) return std::nullopt;
    return *frame;
}

std::optional<QRectF> FocusedElementProbe::windowFrame(const AxElement& element) {
    const auto window = element.window();
    // A missing window and a window without a frame both come back empty, and callers then skip
    // the window check.
    return window ? elementFrame(*window) : std::nullopt;
}

bool FocusedElementProbe::isRangeVisible(UnitRange range, const AxElement& element) {
    const auto window = windowFrame(element);
    // Bounds with a zero side are taken as no answer and lead on to the element's frame. Bounds
    // with real sides decide alone: 1 by 20 is below the minimum of 2 and gives false, however
    // large the element is.
    if (const auto bounds = element.boundsForRange(range); bounds && bounds->width() > 0 && bounds->height() > 0)
        return bounds->width() >= 2 && bounds->height() >= 2 && (!window || meets(*bounds, *window));
    const auto frame = elementFrame(element);
    // Neither bounds nor frame: nothing speaks against the selection, so it counts as visible.
    if (!frame) return true;
    return frame->width() >= 4 && frame->height() >= 4 && (!window || meets(*frame, *window));
}

bool FocusedElementProbe::logVisibility(bool visible, const QString& app, const QString& role) {
    ORV_LOG(selection) << "selection check — " << app << ": " << role << ", "
                       << (visible ? "visible selection" : "selection not visible");
    // Handed back unchanged so that callers can log and return in one statement.
    return visible;
}

}  // namespace orvelle::input
