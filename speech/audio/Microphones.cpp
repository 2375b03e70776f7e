/*
 * Builds both orders from the watch's devices and the stored preferences, and rebuilds them on the
 * main thread when the watch reports a change. The handler only posts an event there; the posted
 * call stamps the time and refreshes. Publishing is a separate step, so a recording can hold it
 * back.
 */
#include "speech/audio/Microphones.h"

#include "core/UserDefaults.h"
#include "speech/audio/InputDeviceOrder.h"
#include "speech/audio/InputDeviceWatch.h"

#include <QCollator>
#include <QMetaObject>

#include <algorithm>
#include <mutex>

namespace orvelle::speech {

// Lets the watch's thread reach the list only while it exists: the destructor clears the owner under the
// same lock the handler posts under, and Qt drops events posted to an object that is gone.
struct Microphones::Guard {
    std::mutex mutex;
    Microphones* owner = nullptr;
};

Microphones::Microphones(std::shared_ptr<InputDeviceSource> watch, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), watch_(std::move(watch)), defaults_(defaults), clock_(clock), guard_(std::make_shared<Guard>()) {
    guard_->owner = this;
    // The lists are filled before the handler is installed and listening starts, so a new object
    // is usable at once.
    refresh();
    watch_->setOnChange([guard = guard_](const std::vector<AudioInputDevice>&) {
        std::lock_guard lock(guard->mutex);
        if (!guard->owner) return;
        Microphones* list = guard->owner;
        QMetaObject::invokeMethod(
            list,
            [list] {
                list->lastChangedAt_ = list->clock_.now();
                list->refresh();
            },
            Qt::QueuedConnection);
    });
    watch_->startListening();
}

Microphones::~Microphones() {
    std::lock_guard lock(guard_->mutex);
    guard_->owner = nullptr;
}

void Microphones::refresh() {
    std::vector<AudioInputDevice> devices;
    for (const auto& d : watch_->devices())
        if (d.kind != AudioInputDevice::Kind::virtual_) devices.push_back(d);
    const std::optional<QString> chosen = defaults_.string(chosenKey);
    const QStringList lastWorking = defaults_.stringList(lastWorkingKey).value_or(QStringList());

    // Virtual devices are already gone, so a stored choice that names one matches nothing and the
    // automatic order applies.
    ranked_ = InputDeviceOrder::rank(devices, chosen, lastWorking);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    listed_ = devices;
    // Stable, so names that compare equal keep the order in which the watch listed them.
    std::stable_sort(listed_.begin(), listed_.end(), [&](const AudioInputDevice& a, const AudioInputDevice& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        return collator.compare(a.name, b.name) < 0;
    });

    if (isCapturing_) {
        // A flag rather than a count: several changes during one recording lead to a single
        // publication.
        pendingPublish_ = true;
        return;
    }
    publish();
}

void Microphones::publish() {
    pendingPublish_ = false;
    ++revision_;
    emit revisionChanged();
}

void Microphones::setCapturing(bool capturing) {
    isCapturing_ = capturing;
    // Ending a recording in which nothing changed leaves the revision as it is.
    if (!capturing && pendingPublish_) publish();
}

void Microphones::setChosenUID(UserDefaults& defaults, const std::optional<QString>& uid) {
    if (uid && !uid->isEmpty()) defaults.setString(chosenKey, *uid);
    else defaults.remove(chosenKey);
}

}  // namespace orvelle::speech
