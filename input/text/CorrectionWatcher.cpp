/*
 * Follows one text field after dictation to learn from the user's correction. open() finds the
 * focused element, finishOpening() creates the window with its watches and timers, and anchor()
 * notes how much text surrounds the dictated part. Change notifications or polling then keep the
 * latest text current, until Return leads to settle(), which cuts out the edited part and hands it
 * to the rule learner. Other endings, such as lost focus or a time limit, also go through close(),
 * which tears down the watches. Steps that call readField() must check window_ again, since it can
 * close the window.
 */
#include "input/text/CorrectionWatcher.h"

#include "core/Log.h"
#include "core/Text.h"
#include "input/text/Selection.h"

namespace orvelle::input {

ORV_DECLARE_LOG(corrections);
ORV_DEFINE_LOG(corrections, "OrvelleMac.corrections")

QString toString(CorrectionWatcher::CloseReason reason) {
    // Indexed by the enum value, so the order must match CloseReason exactly; a new reason needs
    // its name at the same position.
    static const char* const names[] = {"committed", "ignored",  "idle",       "hardLimit",   "focusLeft",
                                        "replaced",  "appQuit", "unreadable", "secureInput", "tooLong"};
    return QString::fromLatin1(names[int(reason)]);
}

CorrectionWatcher::CorrectionWatcher(Selection& selection, GlobalInputMonitor& input, QObject* parent)
    : QObject(parent), selection_(selection), input_(input) {}

// Removes the registrations directly instead of calling close(), so onAbandoned is not called
// during destruction.
CorrectionWatcher::~CorrectionWatcher() {
    // Quietly: the application is going away.
    if (keyMonitor_) input_.remove(keyMonitor_);
    if (observer_) selection_.accessibility().cancelWatch(observer_);
    if (terminationWatch_) selection_.workspace().cancelWatch(terminationWatch_);
}

void CorrectionWatcher::addKnownWord(const QString& phrase) { knownWords_.insert(text::canonical(phrase)); }

void CorrectionWatcher::open(const QString& dictated) {
    close(CloseReason::replaced);
    // A retry still pending from an earlier call would otherwise open a window for the older text.
    // close() does not cancel it.
    opening_.cancel();
    // Linux has no secure event input; secure fields are refused below.
    if (!selection_.accessibility().isTrusted()) return;
    const auto front = selection_.workspace().frontmost();
    // The application id is needed later, as the key for remembered polling and in the callbacks,
    // so an empty one is refused.
    if (!front || front->pid == selection_.workspace().ownPid() || front->appId.isEmpty()) return;
    selection_.wakeAccessibilityTree(*front);
    auto focus = selection_.accessibility().focusedElement(front->pid);
    // Only a missing value earns the retry; other errors go on to finishOpening(), which logs them
    // and gives up.
    if (!focus && focus.error() == AxStatus::noValue) {
        // One more look a moment later, without holding up the event loop.
        opening_ = selection_.clock().after(focusRetry, this, [this, dictated, app = *front] {
            finishOpening(dictated, app, selection_.accessibility().focusedElement(app.pid));
        });
        return;
    }
    finishOpening(dictated, *front, std::move(focus));
}

void CorrectionWatcher::finishOpening(const QString& dictated, const RunningApplication& app,
                                         std::expected<AxElementRef, AxStatus> focus) {
    if (!focus || !*focus) {
        ORV_LOG(corrections) << "no focused element in " << app.appId << " (" << (focus ? 0 : int(focus.error())) << ")";
        return;
    }
    const AxElementRef element = *focus;
    if (element->isSecure()) {
        ORV_LOG(corrections) << "refused — secure field in " << app.appId;
        return;
    }
    Clock& clock = selection_.clock();
    // Both times start at now, so the idle limit also runs when the user never touches anything.
    // Prefix, suffix and latest stay empty until anchor() succeeds.
    window_ = Window{dictated, app.pid, app.appId, element, clock.now(), clock.now(), {}, {}, {}, false, 0, 0};
    ORV_LOG(corrections) << "window opened — " << app.appId << ", " << dictated.size() << " units";

    keyMonitor_ = input_.add([this](const RawInputEvent& e) { userEvent(e); });
    // Nothing is read while another application is in front, so coming back calls for a fresh
    // look.
    activationWatch_ = connect(&selection_.workspace(), &Workspace::activated, this, [this](qint64 pid) {
        if (window_ && window_->pid == pid) refresh();
    });
    terminationWatch_ = selection_.workspace().watchTermination(app.pid, [this] {
        // Cleared first, so that close() does not cancel the watch whose callback is running.
        terminationWatch_ = 0;
        close(CloseReason::appQuit);
    });
    deadline_ = clock.every(std::chrono::seconds(1), this, [this] { tick(); });
    // Applications that once failed to send notifications are polled from the outset, which saves
    // the grace period.
    if (pollsFromTheStart_.contains(app.appId)) {
        startPolling();
    } else {
        observer_ = selection_.accessibility().watchValue(element, [this] {
            if (!window_) return;
            ++window_->notifications;
            refresh();
        });
        // An id of 0 means that no watch was set up, so polling takes over at once.
        if (!observer_) startPolling();
    }
    // The short delay gives the typed text time to appear in the field before it is searched for.
    anchoring_ = clock.after(anchorDelay, this, [this] { anchor(); });
}

void CorrectionWatcher::startPolling() {
    if (poller_.active()) return;
    if (window_) pollsFromTheStart_.insert(window_->appId);
    poller_ = selection_.clock().every(pollInterval, this, [this] {
        if (!window_) return poller_.cancel();
        refresh();
    });
}

void CorrectionWatcher::refresh() {
    if (!window_) return;
    // A failed read keeps the last good text. settle() relies on it and does not read again, as
    // Return may already have changed the field.
    if (auto text = readField(); text && window_) window_->latest = std::move(text);
}

// Separates passing failures from final ones. Another application in front or no focused element
// gives nullopt and keeps the window; a different element, a secure field, an invalid element or
// more than maxUnits closes it.
std::optional<QString> CorrectionWatcher::readField() {
    if (!window_) return std::nullopt;
    const auto front = selection_.workspace().frontmost();
    if (!front || front->pid != window_->pid) return std::nullopt;
    const auto focus = selection_.accessibility().focusedElement(window_->pid);
    if (!focus || !*focus) return std::nullopt;
    if (!(*focus)->sameAs(*window_->element)) {
        close(CloseReason::focusLeft);
        return std::nullopt;
    }
    if (window_->element->isSecure()) {
        close(CloseReason::secureInput);
        return std::nullopt;
    }
    const auto value = window_->element->value();
    if (!value) {
        if (value.error() == AxStatus::invalidElement) close(CloseReason::unreadable);
        return std::nullopt;
    }
    if (value->size() > maxUnits) {
        close(CloseReason::tooLong);
        return std::nullopt;
    }
    ++window_->reads;
    return *value;
}

void CorrectionWatcher::anchor() {
    if (!window_) return;
    const auto text = readField();
    if (!text || !window_) return;
    // The last occurrence is taken if the same words appear more than once. In "Hi teh cat." with
    // "teh cat" dictated, the match is at 3, so prefix is 3 and suffix is 11 - (3 + 7) = 1.
    const qsizetype at = text->lastIndexOf(window_->dictated);
    if (at < 0 || window_->dictated.isEmpty()) {
        ORV_LOG(corrections) << "our text is not in the field — " << window_->appId;
        close(CloseReason::unreadable);
        return;
    }
    window_->prefix = at;
    window_->suffix = text->size() - (at + window_->dictated.size());
    window_->latest = *text;
}

void CorrectionWatcher::userEvent(const RawInputEvent& event) {
    using K = RawInputEvent::Kind;
    // Our own synthetic keys must not count as user edits, and releases and pointer moves say
    // nothing about editing.
    if (!window_ || event.ours || event.kind == K::keyUp || event.kind == K::buttonUp || event.kind == K::pointerMoved)
        return;
    window_->lastActivity = selection_.clock().now();
    window_->sawUserEdit = true;
    if (event.kind != RawInputEvent::Kind::keyDown) return;
    if (event.key == RawInputEvent::Key::returnKey || event.key == RawInputEvent::Key::keypadEnter) {
        // Return confirms the edit only where it was typed: in the watched application.
        const auto front = selection_.workspace().frontmost();
        if (front && front->pid == window_->pid) settle();
        return;
    }
    if (poller_.active() || observerCheck_.active()) return;
    // The count is compared after the grace period. If it was 3 and is still 3, the key press
    // brought no notification and polling starts; at 4 the observer works and is kept.
    const qint64 seen = window_->notifications;
    observerCheck_ = selection_.clock().after(observerGrace, this, [this, seen] {
        if (poller_.active() || !window_ || window_->notifications != seen) return;
        ORV_LOG(corrections) << "no value-changed in " << window_->appId << " — polling instead";
        startPolling();
    });
}

void CorrectionWatcher::tick() {
    if (!window_) return deadline_.cancel();
    const Instant now = selection_.clock().now();
    // The hard limit holds however active the user is: with the last key at 40 s, idling would end
    // the window at 52 s, but it closes at 45 s.
    if (now - window_->openedAt >= hardLimit) return close(CloseReason::hardLimit);
    if (now - window_->lastActivity >= idleLimit) close(CloseReason::idle);
}

void CorrectionWatcher::settle() {
    if (!window_) return;
    const Window& w = *window_;
    if (!w.sawUserEdit || !w.prefix || !w.suffix || !w.latest) return close(CloseReason::ignored);
    const qsizetype length = w.latest->size();
    // The text around the dictated part is assumed unchanged. With prefix 3 and suffix 1, "Hi the
    // cats." (12 units) gives 3 to 11, which is "the cats".
    const qsizetype start = *w.prefix, end = length - *w.suffix;
    // Catches a deleted passage and a field now shorter than its surroundings: at 4 units, start
    // and end are both 3.
    if (start < 0 || end <= start || end > length) return close(CloseReason::unreadable);
    // Copied out of the window, so it stays valid if a callback closes that window.
    const QString appId = w.appId;
    const auto attempt = CorrectionRule::learn(w.dictated, w.latest->mid(start, end - start), knownWords_);
    if (const auto* refusal = std::get_if<CorrectionRule::Refusal>(&attempt.outcome)) {
        ORV_LOG(corrections) << "no rule — " << toString(*refusal) << ", " << appId;
        if (onRefusal) onRefusal(*refusal, attempt.mistake, attempt.correction, appId);
        return close(CloseReason::ignored);
    }
    const auto& rules = std::get<std::vector<CorrectionRule::Rule>>(attempt.outcome);
    ORV_LOG(corrections) << qint64(rules.size()) << " rule(s) found in " << appId;
    if (onRules) onRules(rules, appId);
    close(CloseReason::committed);
}

void CorrectionWatcher::close(CloseReason reason) {
    if (!window_) return;
    const Window w = std::move(*window_);
    // Emptied before the callback below, so a nested close() returns at once.
    window_.reset();
    // Depends on the enum order: committed and ignored come before idle and are not reported as
    // abandoned. A window without user input ends silently too.
    if (reason >= CloseReason::idle && reason <= CloseReason::tooLong && w.sawUserEdit && onAbandoned)
        onAbandoned(toString(reason), w.appId);
    if (observer_) selection_.accessibility().cancelWatch(observer_);
    observer_ = 0;
    if (keyMonitor_) input_.remove(keyMonitor_);
    keyMonitor_ = 0;
    disconnect(activationWatch_);
    if (terminationWatch_) selection_.workspace().cancelWatch(terminationWatch_);
    terminationWatch_ = 0;
    poller_.cancel();
    observerCheck_.cancel();
    deadline_.cancel();
    anchoring_.cancel();
    ORV_LOG(corrections) << "window closed — " << toString(reason) << ", " << w.appId << ", reads " << w.reads
                         << ", notifications " << w.notifications;
}

}  // namespace orvelle::input
