#pragma once

#include "notch/NotchGeometry.h"
#include "notch/NotchState.h"
#include "speech/audio/AudioInputDevice.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvelle::settingsmodels { class SpokenLanguages; }
namespace orvelle::settingsmodels { class Translation; }
namespace orvelle::services { class PreferencesModel; }
namespace orvelle::notch {

class NotchVoice;

// Scripted translation values that demonstrations show instead of the live settings.
struct NotchTranslationDemo {
    struct Item {
        std::optional<QString> id;
        QString name;
        friend bool operator==(const Item&, const Item&) = default;
    };
    QString chipText;
    bool chipIsOn = false;
    bool isListOpen = false;
    std::vector<Item> items;
    std::optional<QString> chosen;
    std::optional<QString> liveTag;
    std::optional<QString> waitingLine;
    std::optional<QString> landedLine;
    bool showsTone = false;
};

// Everything one painted strip shows, rebuilt by its owner on every change.
struct NotchPillStripValues {
    using Action = std::function<void()>;

    NotchState state = NotchState::silent;
    NotchGeometry geometry;
    qreal cutoutWidth = 0;
    services::PreferencesModel* settings = nullptr;
    bool isToneOpen = false;
    bool isSwitchingDevice = false;
    bool isMicOpen = false;
    std::vector<speech::AudioInputDevice> microphones;
    std::optional<QString> chosenMic;
    std::optional<QString> inUseMic;
    std::function<void(const speech::AudioInputDevice&)> onPickMic;
    Action onMicList;
    Action onPick;
    // A tone was picked from the strip's tone chips: its name and the one selected before (for telemetry).
    std::function<void(const QString& name, const std::optional<QString>& previous)> onToneSelected;
    std::optional<QString> toneName;
    std::optional<QString> failureMessage;
    std::optional<QString> slowAnswerNotice;
    std::optional<QString> learnedNotice;
    bool copiedIntoTerminal = false;
    double level = 0;
    Action onMic, onOptimise, onUndo, onTone, onUndoLearned, onRetry, onComplete, onDiscard;
    std::optional<QStringList> demoTones;
    bool showsTranslation = false;
    Action onToneDismiss;
    std::optional<NotchTranslationDemo> translationDemo;
    bool centresGlow = false;
    bool showsTone = false;
    bool showsMic = true;
    // The live settings the row reads when there is no demo (either may be absent).
    settingsmodels::Translation* translation = nullptr;
    settingsmodels::SpokenLanguages* spokenLanguages = nullptr;
};

}  // namespace orvelle::notch
