/*
 * Connects the dictation controller's desktop port to the input library's parts, which it holds by
 * reference and which must outlive it. Most calls are passed straight on; the probe result, the
 * frontmost application and the raw input events are translated into the controller's own types.
 * The caret watch is the only state kept between calls: it joins a monitor registration with a
 * workspace signal, and both are set up and removed together.
 */
#include "dictation/X11DictationDesktop.h"

#include "input/desktop/Accessibility.h"
#include "input/desktop/GlobalInputMonitor.h"
#include "input/desktop/Workspace.h"
#include "input/text/KeystrokeInsertion.h"
#include "input/text/FocusedElementProbe.h"
#include "input/text/Selection.h"
#include "input/text/AtSpiTrailingTextField.h"

#include <QClipboard>

namespace orvelle::dictation {

// The monitor and the workspace outlive this object, so without this they would go on calling the
// handler.
X11DictationDesktop::~X11DictationDesktop() { stopCaretWatch(); }

void X11DictationDesktop::probeTextField(Done<FieldProbe> done) {
    p_.probe.probeTextField([done = std::move(done)](input::TextFieldProbe probe) {
        // Field is the starting value, so any probe kind other than the two tested below is
        // reported as a field.
        FieldProbe::Kind kind = FieldProbe::Kind::field;
        if (probe.kind == input::TextFieldProbe::Kind::noField) kind = FieldProbe::Kind::noField;
        else if (probe.kind == input::TextFieldProbe::Kind::cannotTell) kind = FieldProbe::Kind::cannotTell;
        done(FieldProbe{kind, probe.reason});
    });
}

void X11DictationDesktop::insertText(const QString& text, Done<TypingOutcome> done) { p_.keys.insertText(text, std::move(done)); }
bool X11DictationDesktop::isTrusted() const { return p_.accessibility.isTrusted(); }
std::optional<QString> X11DictationDesktop::readSelectedText() { return p_.selection.readSelectedText(); }
bool X11DictationDesktop::isFocusedInOnlineEditor() { return p_.selection.isFocusedInGoogleDocs(); }

void X11DictationDesktop::readHighlightByCopying(Done<std::optional<QString>> done) {
    p_.selection.readHighlightByCopying(std::move(done));
}

void X11DictationDesktop::replaceTrailing(const QString& old, const QString& replacement, std::optional<qint64> pid,
                                          Done<TrailingReplaceOutcome> done) {
    // A new field with an empty memory is made for each call, so nothing remembered in one
    // replacement carries over to the next.
    auto field = std::make_shared<input::AtSpiTrailingTextField>(pid, std::make_shared<input::AtSpiTrailingTextField::Remembered>(),
                                                        p_.selection, p_.keys);
    TrailingReplace{}.run(old, replacement, field, std::move(done));  // confirm 1 s, settle 0.3 s, poll 0.04 s
}

void X11DictationDesktop::setClipboardText(const QString& text) {
    p_.clipboard.clear();
    p_.clipboard.setText(text);
}

std::optional<QString> X11DictationDesktop::frontmostName() const {
    const auto app = p_.workspace.frontmost();
    if (!app) return std::nullopt;
    return app->name;
}

std::optional<qint64> X11DictationDesktop::frontmostPid() const {
    const auto app = p_.workspace.frontmost();
    if (!app) return std::nullopt;
    return app->pid;
}

QStringList X11DictationDesktop::frontmostWindowClass() const {
    const auto app = p_.workspace.frontmost();
    // The result is either empty or exactly two entries, the application id and then the name; a
    // missing id drops the name too.
    if (!app || app->appId.isEmpty()) return {};
    return {app->appId, app->name};
}

bool X11DictationDesktop::frontmostIsTerminal() const {
    const auto app = p_.workspace.frontmost();
    // With no frontmost application the answer is false.
    return app && input::Workspace::isTerminal(*app);
}

void X11DictationDesktop::startCaretWatch(std::function<void(CaretEvent, std::optional<qint64>)> handler) {
    // Ends an earlier watch first. Otherwise its monitor id and connection would be overwritten
    // below and could no longer be removed, and two handlers would receive events.
    stopCaretWatch();
    monitorId_ = p_.monitor.add([handler](const input::RawInputEvent& event) {
        // Tested before the kind, so the application's own key releases and pointer moves are
        // reported as well, while those of others are dropped below.
        if (event.ours) return handler(CaretEvent::ownProcess, std::nullopt);
        switch (event.kind) {
        case input::RawInputEvent::Kind::keyDown:
            // A modifier alone moves nothing (it is the start of a chord, or the shortcut itself).
            if (event.key == input::RawInputEvent::Key::modifier) return;
            handler(event.key == input::RawInputEvent::Key::copyChord ? CaretEvent::copyChord : CaretEvent::otherKey,
                    std::nullopt);
            return;
        case input::RawInputEvent::Kind::buttonDown: handler(CaretEvent::click, std::nullopt); return;
        case input::RawInputEvent::Kind::keyUp:
        case input::RawInputEvent::Kind::buttonUp:
        case input::RawInputEvent::Kind::pointerMoved: return;
        }
    });
    // Only this event carries a process id; the input events above pass none. The connection is
    // kept so that stopCaretWatch can undo it.
    activation_ = QObject::connect(&p_.workspace, &input::Workspace::activated, &p_.workspace,
                                   [handler](qint64 pid) { handler(CaretEvent::activated, pid); });
}

void X11DictationDesktop::stopCaretWatch() {
    // Zero means no registration. The exchange clears the id as it is used, so a second stop
    // removes nothing, and disconnecting an empty or already ended connection has no effect.
    if (monitorId_) p_.monitor.remove(std::exchange(monitorId_, 0));
    QObject::disconnect(activation_);
}

qint64 X11DictationDesktop::ownPid() const { return p_.workspace.ownPid(); }

}  // namespace orvelle::dictation
