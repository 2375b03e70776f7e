#pragma once

#include "input/shortcut/MacShortcutRecorder.h"

#include <QObject>

#include <functional>

namespace orvelle {

class MacPushToTalk;
class UserDefaults;

// The life of the picker sheet: while it is shown the push-to-talk object records instead of dictating,
// the recorder listens, and Escape closes it; "Save" stores the shortcut, then hands it over.
class MacShortcutPickerModel : public QObject {
    Q_OBJECT
public:
    MacShortcutPickerModel(MacPushToTalk& pushToTalk, UserDefaults& defaults, std::function<void()> dismiss,
                           QObject* parent = nullptr);

    void shown();
    void removed();
    void save();
    void cancel() { dismiss_(); }

    MacShortcutRecorder& recorder() { return recorder_; }
    const MacShortcutRecorder& recorder() const { return recorder_; }
    MacDictationShortcut current() const;
    MacDictationShortcut shownShortcut() const;
    bool canSave() const;

signals:
    void changed();

private:
    MacPushToTalk& pushToTalk_;
    UserDefaults& defaults_;
    std::function<void()> dismiss_;
    MacShortcutRecorder recorder_;
};

}  // namespace orvelle
