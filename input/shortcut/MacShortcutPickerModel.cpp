/*
 * Runs one picker session: the recorder gathers keys while push-to-talk is kept from acting on
 * them, and saving writes the result to the defaults and to push-to-talk. State lives in the
 * recorder and in push-to-talk; changes in either come out as the one signal changed(). A call to
 * shown() has to be paired with removed(), since save() and cancel() themselves just call the
 * dismiss callback.
 */
#include "input/shortcut/MacShortcutPickerModel.h"

#include "core/UserDefaults.h"
#include "input/shortcut/MacPushToTalk.h"
#include "input/shortcut/MacShortcutPickerRules.h"

namespace orvelle {

MacShortcutPickerModel::MacShortcutPickerModel(MacPushToTalk& pushToTalk, UserDefaults& defaults,
                                               std::function<void()> dismiss, QObject* parent)
    : QObject(parent), pushToTalk_(pushToTalk), defaults_(defaults), dismiss_(std::move(dismiss)) {
    connect(&recorder_, &MacShortcutRecorder::changed, this, &MacShortcutPickerModel::changed);
    connect(&pushToTalk_, &MacPushToTalk::shortcutChanged, this, &MacShortcutPickerModel::changed);
}

MacDictationShortcut MacShortcutPickerModel::current() const { return pushToTalk_.shortcut(); }

MacDictationShortcut MacShortcutPickerModel::shownShortcut() const {
    return MacShortcutPickerRules::shownShortcut(recorder_.verdict(), current());
}

bool MacShortcutPickerModel::canSave() const { return MacShortcutPickerRules::saveEnabled(recorder_.verdict(), current()); }

void MacShortcutPickerModel::shown() {
    // Comes before the recorder starts, and is undone after it stops, so the two do not both act
    // on the same keys.
    pushToTalk_.setRecordingShortcut(true);
    recorder_.onEscape = [this] { dismiss_(); };
    recorder_.start();
}

void MacShortcutPickerModel::removed() {
    recorder_.stop();
    pushToTalk_.setRecordingShortcut(false);
}

void MacShortcutPickerModel::save() {
    // Without a ready verdict this is the shortcut in force, which is then stored again unchanged.
    const MacDictationShortcut chosen = shownShortcut();
    defaults_.setString(MacDictationShortcuts::defaultsKey, toString(chosen));
    pushToTalk_.setShortcut(chosen);
    dismiss_();
}

}  // namespace orvelle
