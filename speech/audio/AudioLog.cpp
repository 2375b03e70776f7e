/*
 * Defines the four log categories that AudioLog.h declares, each with the name its messages carry.
 */
#include "speech/audio/AudioLog.h"

namespace orvelle::speech {

ORV_DEFINE_LOG(captureEngine, "VoiceAudio.CaptureEngine")
ORV_DEFINE_LOG(audioInputDevice, "VoiceAudio.AudioInputDevice")
ORV_DEFINE_LOG(inputDeviceWatch, "VoiceAudio.InputDeviceWatch")
ORV_DEFINE_LOG(sound, "OrvelleMac.sound")

}  // namespace orvelle::speech
