#pragma once

#include "core/Clock.h"
#include "speech/audio/AudioInputDevice.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orvelle { class UserDefaults; }
namespace orvelle::speech {

class InputDeviceSource;

// The application's one list of microphones, in two orders: `ranked`, the order the next recording tries
// them, and `listed`, the order menus show them. Virtual sources are never in either. While a recording
// runs, changes update the lists but observers hear of them only when it ends, so menus do not redraw
// mid-utterance. Lives on the main thread; observers follow `revision`.
class Microphones : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static inline const QString chosenKey = QStringLiteral("microphoneChosenUID");
    static inline const QString lastWorkingKey = QStringLiteral("microphoneLastWorking");

    // Refreshes once (revision 1), then follows the watch (the sound server's `InputDeviceWatch`).
    Microphones(std::shared_ptr<InputDeviceSource> watch, UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    ~Microphones() override;

    void refresh();
    void setCapturing(bool capturing);
    // Stores the user's pick; none or empty returns the choice to automatic. Callers refresh afterwards.
    static void setChosenUID(UserDefaults& defaults, const std::optional<QString>& uid);

    int revision() const { return revision_; }
    const std::vector<AudioInputDevice>& ranked() const { return ranked_; }
    const std::vector<AudioInputDevice>& listed() const { return listed_; }
    // When the system last reported a device change; none before the first.
    std::optional<Instant> lastChangedAt() const { return lastChangedAt_; }
    bool isCapturing() const { return isCapturing_; }

signals:
    void revisionChanged();

private:
    struct Guard;
    void publish();

    std::shared_ptr<InputDeviceSource> watch_;
    UserDefaults& defaults_;
    Clock& clock_;
    std::shared_ptr<Guard> guard_;
    bool isCapturing_ = false;
    bool pendingPublish_ = false;
    std::vector<AudioInputDevice> ranked_;
    std::vector<AudioInputDevice> listed_;
    int revision_ = 0;
    std::optional<Instant> lastChangedAt_;
};

}  // namespace orvelle::speech
