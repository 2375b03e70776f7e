#pragma once

#include "core/Log.h"

namespace orvelle::speech {

// Log categories of the audio library area and of the application's cue sounds.
ORV_DECLARE_LOG(captureEngine);     // "VoiceAudio.CaptureEngine"
ORV_DECLARE_LOG(audioInputDevice);  // "VoiceAudio.AudioInputDevice"
ORV_DECLARE_LOG(inputDeviceWatch);  // "VoiceAudio.InputDeviceWatch"
ORV_DECLARE_LOG(sound);             // "OrvelleMac.sound"

}  // namespace orvelle::speech

using orvelle::speech::orvLog_audioInputDevice;
using orvelle::speech::orvLog_captureEngine;
using orvelle::speech::orvLog_inputDeviceWatch;
using orvelle::speech::orvLog_sound;
