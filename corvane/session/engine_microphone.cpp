#include "corvane/session/engine_microphone.h"

#include <chrono>
#include <exception>
#include <utility>

#ifdef CORVANE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include "corvane/audio/mic_capture.h"
#include "corvane/audio/serial_audio_thread.h"
#include "corvane/session/audio_host_startup.h"
#include "corvane/session/engine_impl.h"
#include "platform/env/environment.h"
#include "platform/portaudio/guarded_portaudio.h"

namespace corvane {

using engine_detail::logger;

namespace {

// Never throws: the engine still runs for phone audio, and every
// microphone call reports PortAudio's error.
void initialise(platform::portaudio::GuardedPortAudio& portaudio) {
  try {
#ifdef CORVANE_LEAK_CHECK
    // ALSA's configuration and plugin modules, loaded while PortAudio
    // enumerates the devices, keep allocations past their unloading; they
    // are not ours to free.
    __lsan_disable();
    try {
      portaudio.initialize();
    } catch (...) {
      __lsan_enable();
      throw;
    }
    __lsan_enable();
#else
    portaudio.initialize();
#endif
  } catch (const std::exception& error) {
    logger().error("PortAudio failed to initialise; the microphone is unavailable: {}", error.what());
  }
}

}  // namespace

std::unique_ptr<MicCapture> make_portaudio_mic(std::unique_ptr<platform::portaudio::PortAudio> portaudio,
                                               const MicCaptureSetup& setup) {
  auto guarded = std::make_unique<platform::portaudio::GuardedPortAudio>(std::move(portaudio));
  platform::portaudio::GuardedPortAudio& pa = *guarded;
  AudioHostStartup* const startup = setup.host_startup;
  audio::SerialAudioThread* const thread = setup.audio_thread;
  const bool deferred = startup != nullptr && thread != nullptr && thread->is_alive();
  if (deferred) {
    pa.defer_initialize(startup->bound());
  } else {
    initialise(pa);
  }
  audio::MicCaptureOptions options;
  options.host = audio::this_host();
  // The engine's one reading of the audio settings.
  options.config = audio::audio_config();
  options.ring_buffer = setup.ring_buffer;
  options.agc = setup.agc;
  options.noise_canceller = setup.noise_canceller;
  options.on_raw_audio = setup.on_raw_audio;
  auto mic = std::make_unique<audio::MicCapture>(std::move(guarded), std::move(options));
  if (deferred) {
    // The capture owns PortAudio and outlives the audio thread's jobs.
    startup->begin();
    auto job = [&pa, startup] {
      initialise(pa);
      startup->finish();
    };
    if (!thread->submit(job)) job();
  }
  return mic;
}

}  // namespace corvane
