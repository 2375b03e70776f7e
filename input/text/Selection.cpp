/*
 * Gets the selected text of the front application by one of two routes. The direct one asks the
 * focused accessibility element and, if there is none, asks the application to build its tree so
 * that a later read may succeed. The other saves the clipboard, sends the copy chord, polls until
 * a change counter moves or time runs out, and then puts the old contents back. The Google Docs
 * checks, which climb from the focused element to a web area with a document address, let a caller
 * choose between the two.
 */
#include "input/text/Selection.h"

#include "input/InputLog.h"
#include "core/Text.h"
#include "input/text/KeystrokeInsertion.h"

#include <QClipboard>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace orvelle::input {

Selection::Selection(Accessibility& ax, Workspace& workspace, KeystrokeInsertion& keys, QClipboard& clipboard,
                           Clock& clock, QObject* parent)
    : QObject(parent), ax_(ax), workspace_(workspace), keys_(keys), clipboard_(clipboard), clock_(clock) {
    connect(&clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // On X11, merely highlighting text changes the primary selection, so other modes are not
        // counted; pollCopy would take such a change for a finished copy.
        if (mode == QClipboard::Clipboard) ++clipboardChanges_;
    });
}

QString Selection::nameOf(const RunningApplication& app) { return app.name.isEmpty() ? QStringLiteral("?") : app.name; }

bool Selection::wakeAccessibilityTree(const RunningApplication& app) {
    if (app.pid == workspace_.ownPid()) return false;
    if (askedPIDs_.contains(app.pid)) return false;
    // Recorded before the request goes out, so a process that refuses is not asked again either,
    // and a repeated call returns false even after a success.
    askedPIDs_.insert(app.pid);
    const AxStatus status = ax_.requestTree(app.pid);
    if (status == AxStatus::success) manualAccessibilityPIDs_.insert(app.pid);
    ORV_LOG(selection) << "asked " << nameOf(app) << " to build its accessibility tree (" << int(status) << ")";
    // Just this status leads to the older request, and just for Chromium browsers; other failures
    // return false.
    if (status == AxStatus::attributeUnsupported && isChromiumFamily(app)) return requestEnhancedUserInterface(app);
    return status == AxStatus::success;
}

// Matching by prefix lets google-chrome-beta count as google-chrome. The display name is not
// consulted, so an application without an id is not in the family.
bool Selection::isChromiumFamily(const RunningApplication& app) {
    static const QStringList prefixes{"google-chrome", "microsoft-edge", "brave-browser", "vivaldi",
                                      "opera",         "chromium"};
    if (app.appId.isEmpty()) return false;
    for (const QString& p : prefixes)
        if (app.appId.startsWith(p)) return true;
    return false;
}

bool Selection::requestEnhancedUserInterface(const RunningApplication& app) {
    const AxStatus status = ax_.requestEnhancedInterface(app.pid);
    ORV_LOG(selection) << "asked " << nameOf(app) << " for its accessibility tree the older way (" << int(status) << ")";
    // True means that the request was made; its status goes only to the log.
    return true;
}

std::optional<QString> Selection::readSelectedText() {
    if (!ax_.isTrusted()) {
        ORV_LOG_ERROR(selection) << "cannot read a selection without accessibility trust";
        return std::nullopt;
    }
    const auto front = workspace_.frontmost();
    if (!front) return std::nullopt;
    const auto focused = ax_.focusedElement(front->pid);
    if (!focused) {
        ORV_LOG(selection) << "no focused element in " << nameOf(*front);
        // This read is lost either way, so the answer is ignored; the request can only help a
        // later one.
        wakeAccessibilityTree(*front);
        return std::nullopt;
    }
    const auto selected = (*focused)->selectedText();
    if (!selected || selected->isEmpty()) {
        ORV_LOG(selection) << "no readable selection";
        return std::nullopt;
    }
    // Trimming serves the blank test alone: the caller gets the selection with its outer spaces.
    if (text::trimmed(*selected).isEmpty()) {
        ORV_LOG(selection) << "the selection is only spaces or line breaks — treated as none";
        return std::nullopt;
    }
    ORV_LOG(selection) << "read a selection of " << text::characterCount(*selected) << " characters";
    return *selected;
}

bool Selection::isFocusedInGoogleDocs() {
    if (!ax_.isTrusted()) return false;
    const auto front = workspace_.frontmost();
    if (!front || front->pid == workspace_.ownPid()) return false;
    const auto focused = ax_.focusedElement(front->pid);
    return focused && isInGoogleDocsWebArea(*focused);
}

bool Selection::isInGoogleDocsWebArea(const AxElementRef& element) {
    AxElementRef current = element;
    for (int examined = 1; current; ++examined) {
        switch (current->roleKind()) {
        case AxRoleKind::webArea:
            // A web area with another address may be a frame inside the document, so the climb
            // goes on.
            if (isGoogleDocsDocument(*current)) return true;
            break;
        case AxRoleKind::window: return false;
        case AxRoleKind::other: break;
        }
        // The starting element counts as the first, so a document 39 parents up is the 40th
        // examined and still found. The limit also ends the climb if parent links form a loop.
        if (examined == 40) return false;
        auto parent = current->parent();
        if (!parent || !*parent) return false;
        current = *parent;
    }
    return false;
}

bool Selection::isGoogleDocsDocument(const AxElement& element) {
    const auto url = element.url();
    return url && isGoogleDocsAddress(*url);
}

// Compared on the raw address: the host exactly as written, the path percent-decoded.
bool Selection::isGoogleDocsAddress(const QString& url) {
    // Group 1 is the host without user info or port, group 2 the path up to a query or fragment.
    static const QRegularExpression shape(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]*://(?:[^/?#@]*@)?(\[[^\]]*\]|[^/?#:]*)(?::\d*)?([^?#]*))"));
    const auto m = shape.match(url);
    if (!m.hasMatch() || !QUrl(url, QUrl::StrictMode).isValid()) return false;
    // QUrl would lower-case the host, so the comparison uses the captured text, and
    // "Docs.google.com" does not match.
    if (m.captured(1) != googleDocsHost) return false;
    // The closing slash is required: "/document" alone fails, while "/%64ocument/d" decodes to a
    // match.
    return QUrl::fromPercentEncoding(m.captured(2).toUtf8()).startsWith(QStringLiteral("/document/"));
}

struct Selection::CopyWait {
    std::vector<std::pair<QString, QByteArray>> saved;  // every format, as bytes, for the restore
    quint64 before = 0;
    Instant deadline;
    TimerHandle poll;
    std::function<void(std::optional<QString>)> done;
};

void Selection::readHighlightByCopying(std::function<void(std::optional<QString>)> done) {
    auto wait = std::make_shared<CopyWait>();
    // The bytes are copied now because the mime data belongs to the clipboard and does not outlast
    // its contents.
    if (const QMimeData* data = clipboard_.mimeData(QClipboard::Clipboard))
        for (const QString& format : data->formats()) wait->saved.emplace_back(format, data->data(format));
    // Taken before the chord is sent, so that even an immediate copy shows as a change.
    wait->before = clipboardChanges_;
    wait->done = std::move(done);
    keys_.sendCopyKeystroke([this, wait](bool sent) {
        if (!sent) return wait->done(std::nullopt);
        // The time limit starts once the keys are posted, so a wait inside the keyboard does not
        // use it up.
        wait->deadline = clock_.now() + copyWait;
        pollCopy(wait);
    });
}

void Selection::pollCopy(std::shared_ptr<CopyWait> wait) {
    if (clipboardChanges_ == wait->before && clock_.now() < wait->deadline) {
        wait->poll = clock_.after(copyPoll, this, [this, wait] { pollCopy(wait); });
        return;
    }
    const TimerHandle fired = std::move(wait->poll);
    // The counter decides, not the clock: a copy noticed on the last poll still counts.
    if (clipboardChanges_ == wait->before) {
        ORV_LOG(selection) << "copied nothing from the Google Docs highlight";
        return wait->done(std::nullopt);
    }
    // Read before the restore below replaces it.
    const QString copied = clipboard_.text(QClipboard::Clipboard);
    // Put the old contents back only while the clipboard still holds our copy: a later change by the user
    // or another application is theirs to keep.
    if (clipboardChanges_ == wait->before + 1) {
        if (wait->saved.empty()) {
            clipboard_.clear(QClipboard::Clipboard);
        } else {
            auto* restore = new QMimeData;
            for (const auto& [format, bytes] : wait->saved) restore->setData(format, bytes);
            // The clipboard takes ownership of `restore`.
            clipboard_.setMimeData(restore, QClipboard::Clipboard);
        }
    }
    // Tested after the restore, so a blank copy is also undone.
    if (copied.isEmpty() || text::trimmed(copied).isEmpty()) {
        ORV_LOG(selection) << "the Google Docs highlight copied as blank — treated as none";
        return wait->done(std::nullopt);
    }
    ORV_LOG(selection) << "read a Google Docs highlight of " << text::characterCount(copied) << " characters by copying";
    wait->done(copied);
}

}  // namespace orvelle::input
