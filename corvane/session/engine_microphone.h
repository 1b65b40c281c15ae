#pragma once
// The engine's microphone over a PortAudio that is not yet initialised.
#include <memory>

#include "corvane/session/engine.h"
#include "platform/portaudio/portaudio.h"

namespace corvane {

// With an audio thread and a host start-up in `setup`, PortAudio
// initialises on that thread and the capture is built at once (its queries
// wait for the initialise); otherwise it initialises here first. A failed
// initialise is logged and leaves the engine running for phone audio: every
// microphone call then reports the failure.
std::unique_ptr<MicCapture> make_portaudio_mic(std::unique_ptr<platform::portaudio::PortAudio> portaudio,
                                               const MicCaptureSetup& setup);

}  // namespace corvane
