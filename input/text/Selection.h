/*
 * Declares a selection reader whose direct route returns its text at once, while the copying route
 * answers through a callback. Between calls it remembers which processes were asked for their
 * accessibility tree and how often the clipboard has changed.
 */
#pragma once

#include "core/Clock.h"
#include "input/desktop/Accessibility.h"
#include "input/desktop/Workspace.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QClipboard;

namespace orvelle::input {

class KeystrokeInsertion;

// Reads what the user selected in another application through the accessibility bus, or (for a Google
// Docs document, whose field does not hold the document) by copying it while the clipboard is kept.
class Selection : public QObject {
    Q_OBJECT
public:
    // The collaborators are kept as references, so they must outlive this object.
    Selection(Accessibility& ax, Workspace& workspace, KeystrokeInsertion& keys, QClipboard& clipboard,
                 Clock& clock, QObject* parent = nullptr);

    std::optional<QString> readSelectedText();
    bool isFocusedInGoogleDocs();
    // `done` can run before this returns, for instance when the copy chord is refused.
    void readHighlightByCopying(std::function<void(std::optional<QString>)> done);

    // Asks a process at most once in this object's lifetime.
    bool wakeAccessibilityTree(const RunningApplication& app);
    static bool isChromiumFamily(const RunningApplication& app);
    bool requestEnhancedUserInterface(const RunningApplication& app);
    static bool isInGoogleDocsWebArea(const AxElementRef& element);
    static bool isGoogleDocsDocument(const AxElement& element);
    static bool isGoogleDocsAddress(const QString& url);

    const QSet<qint64>& askedPIDs() const { return askedPIDs_; }
    const QSet<qint64>& manualAccessibilityPIDs() const { return manualAccessibilityPIDs_; }

    Accessibility& accessibility() { return ax_; }
    Workspace& workspace() { return workspace_; }
    Clock& clock() { return clock_; }

    static inline const QString googleDocsHost = QStringLiteral("docs.google.com");
    // Counted from the moment the chord is posted, and checked every `copyPoll`.
    static constexpr auto copyWait = std::chrono::milliseconds(500);
    static constexpr auto copyPoll = std::chrono::milliseconds(20);

private:
    struct CopyWait;
    void pollCopy(std::shared_ptr<CopyWait> wait);
    static QString nameOf(const RunningApplication& app);

    Accessibility& ax_;
    Workspace& workspace_;
    KeystrokeInsertion& keys_;
    QClipboard& clipboard_;
    Clock& clock_;
    QSet<qint64> askedPIDs_;
    // A subset of `askedPIDs_`: those that accepted the first kind of request.
    QSet<qint64> manualAccessibilityPIDs_;
    // A count rather than a flag, so that one change can be told from several.
    quint64 clipboardChanges_ = 0;
};

}  // namespace orvelle::input
