#pragma once

#include "dictation/DictationPorts.h"

#include <QMetaObject>

class QClipboard;

namespace orvelle::input { class Accessibility; }
namespace orvelle::input { class GlobalInputMonitor; }
namespace orvelle::input { class KeystrokeInsertion; }
namespace orvelle::input { class FocusedElementProbe; }
namespace orvelle::input { class Selection; }
namespace orvelle::input { class Workspace; }
namespace orvelle::dictation {
}  // namespace orvelle::dictation

namespace orvelle::dictation {

// The focused application on an X11 desktop: the field probe, synthetic typing, the selection, the
// clipboard, the trailing replacement and the caret watch. The caret watch sees only whether a key or a
// button went down and whether the key was the copy chord, never which key.
class X11DictationDesktop final : public DesktopPort {
public:
    struct Parts {
        input::FocusedElementProbe& probe;
        input::KeystrokeInsertion& keys;
        input::Selection& selection;
        input::Accessibility& accessibility;
        input::Workspace& workspace;
        input::GlobalInputMonitor& monitor;
        QClipboard& clipboard;
    };
    explicit X11DictationDesktop(Parts parts) : p_(parts) {}
    ~X11DictationDesktop() override;

    void probeTextField(Done<FieldProbe> done) override;
    void insertText(const QString& text, Done<TypingOutcome> done) override;
    bool isTrusted() const override;
    std::optional<QString> readSelectedText() override;
    bool isFocusedInOnlineEditor() override;
    void readHighlightByCopying(Done<std::optional<QString>> done) override;
    void replaceTrailing(const QString& old, const QString& replacement, std::optional<qint64> pid,
                         Done<TrailingReplaceOutcome> done) override;
    void setClipboardText(const QString& text) override;
    std::optional<QString> frontmostName() const override;
    std::optional<qint64> frontmostPid() const override;
    QStringList frontmostWindowClass() const override;
    bool frontmostIsTerminal() const override;
    void startCaretWatch(std::function<void(CaretEvent, std::optional<qint64>)> handler) override;
    void stopCaretWatch() override;
    qint64 ownPid() const override;

private:
    Parts p_;
    int monitorId_ = 0;
    QMetaObject::Connection activation_;
};

}  // namespace orvelle::dictation
