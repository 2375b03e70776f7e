#pragma once

#include "input/shortcut/ShortcutRecorder.h"

#include <QObject>

#include <functional>

namespace orvelle { class UserDefaults; }
namespace orvelle::input {

class PushToTalk;

// The life of the picker sheet: while it is shown the push-to-talk object records instead of dictating,
// the recorder listens, and Escape closes it; "Save" stores the shortcut, then hands it over.
class ShortcutPickerModel : public QObject {
    Q_OBJECT
public:
    ShortcutPickerModel(PushToTalk& pushToTalk, UserDefaults& defaults, std::function<void()> dismiss,
                           QObject* parent = nullptr);

    void shown();
    void removed();
    void save();
    void cancel() { dismiss_(); }

    ShortcutRecorder& recorder() { return recorder_; }
    const ShortcutRecorder& recorder() const { return recorder_; }
    DictationShortcut current() const;
    DictationShortcut shownShortcut() const;
    bool canSave() const;

signals:
    void changed();

private:
    PushToTalk& pushToTalk_;
    UserDefaults& defaults_;
    std::function<void()> dismiss_;
    ShortcutRecorder recorder_;
};

}  // namespace orvelle::input
