/*
 * Connects the key recorder, the live push-to-talk shortcut and the stored setting behind the
 * picker. A change in the recorder or the shortcut is passed on as one signal, and values are
 * worked out from both when asked for, so no copy can go stale. Each call to shown needs a later
 * call to removed, which undoes it in reverse order.
 */
#include "input/shortcut/ShortcutPickerModel.h"

#include "core/UserDefaults.h"
#include "input/shortcut/PushToTalk.h"
#include "input/shortcut/ShortcutPickerRules.h"

namespace orvelle::input {

ShortcutPickerModel::ShortcutPickerModel(PushToTalk& pushToTalk, UserDefaults& defaults,
                                               std::function<void()> dismiss, QObject* parent)
    : QObject(parent), pushToTalk_(pushToTalk), defaults_(defaults), dismiss_(std::move(dismiss)) {
    connect(&recorder_, &ShortcutRecorder::changed, this, &ShortcutPickerModel::changed);
    connect(&pushToTalk_, &PushToTalk::shortcutChanged, this, &ShortcutPickerModel::changed);
}

DictationShortcut ShortcutPickerModel::current() const { return pushToTalk_.shortcut(); }

DictationShortcut ShortcutPickerModel::shownShortcut() const {
    return ShortcutPickerRules::shownShortcut(recorder_.verdict(), current());
}

bool ShortcutPickerModel::canSave() const { return ShortcutPickerRules::saveEnabled(recorder_.verdict(), current()); }

void ShortcutPickerModel::shown() {
    pushToTalk_.setRecordingShortcut(true);
    // Set before start so that Escape is handled from the first key on.
    recorder_.onEscape = [this] { dismiss_(); };
    recorder_.start();
}

void ShortcutPickerModel::removed() {
    recorder_.stop();
    pushToTalk_.setRecordingShortcut(false);
}

void ShortcutPickerModel::save() {
    // Taken once, before setShortcut, because the result depends on the current shortcut.
    const DictationShortcut chosen = shownShortcut();
    defaults_.setString(DictationShortcuts::defaultsKey, toString(chosen));
    pushToTalk_.setShortcut(chosen);
    dismiss_();
}

}  // namespace orvelle::input
