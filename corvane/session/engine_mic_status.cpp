/*
 * Turns each non-empty microphone status into work handed to the loop: a recovery when the text
 * reads as a lost device, otherwise a report whose severity depends on the current run of input
 * overflows. The run is counted in an atomic that calls on different threads share. The recovery
 * stops the dead stream and then reopens capture on the system default, both as jobs on the audio
 * thread, and sends one event with the result.
 */
#include "corvane/session/engine_mic_status.h"

#include <exception>
#include <utility>

#include "base/failure.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_records.h"

namespace corvane {

using engine_detail::logger;

namespace {

// The third overflow in a row is the first one reported as an error; counts 1 and 2 stay warnings.
constexpr std::int64_t kOverflowErrorRun = 3;

std::string trimmed(const std::string& text) {
  return base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(text)));
}

}  // namespace

MicStatusMonitor::MicStatusMonitor(Hooks hooks) : hooks_(std::move(hooks)) {}

void MicStatusMonitor::on_status(const std::string& status) {
  if (status.empty()) return;
  const std::string text = trimmed(status);
  if (is_device_lost_status(text)) {
    logger().warning("Device-lost indicator in mic status: {}", text);
    // The task copies the recover function and the text instead of holding `this`, so it needs
    // neither the monitor nor the caller's string when it runs.
    hooks_.submit([recover = hooks_.recover, text] { recover(text); });
    return;
  }
  const std::string lowered = base::u32_to_utf8(base::unicode::to_lower(base::utf8_to_u32(text)));
  const bool overflow = lowered.find("input overflow") != std::string::npos;
  // fetch_add returns the old value, hence the plus one. Overflow, overflow, another status,
  // overflow counts 1, 2, 0, 1; a device-lost status returns earlier and leaves the run as it is.
  const std::int64_t count = overflow ? overflow_count_.fetch_add(1) + 1 : (overflow_count_.store(0), 0);
  MicStatusReport report{"mic_status", "warning", text, overflow ? "mic_input_overflow" : "", count};
  if (count >= kOverflowErrorRun) {
    report.kind = "mic_overflow";
    report.level = "error";
  }
  hooks_.submit([emit = hooks_.emit, report] { emit(report); });
}

boost::asio::awaitable<void> recover_lost_microphone(Corvane::Impl& impl, std::string original_error) {
  // Tested when the task runs, not when it was queued: the dictation may have ended in between.
  if (!impl.lifecycle.pipeline_running) co_return;
  MicCapture* const capture = impl.audio.mic.get();
  const std::string lost_name = capture->device_name().value_or("");
  logger().warning("Mic device lost ({}): '{}' \u2014 attempting fallback to system default", original_error,
                   lost_name.empty() ? "unknown" : lost_name);
  try {
    co_await impl.run_on_audio_thread([capture] { capture->stop(false); });
  } catch (...) {
    logger().debug("Ignoring error while stopping lost mic stream\n{}", base::describe_failure(std::current_exception()));
  }
  std::string failure;
  try {
    // The reset and the open run together on the audio thread, ordered
    // with every other microphone operation.
    co_await impl.run_on_audio_thread([capture] {
      capture->reset_to_default();
      capture->start();
    });
    const std::string fallback = capture->device_name().value_or("");
    const std::string name = fallback.empty() ? "system default" : fallback;
    logger().info("Mic recovered on fallback device: {}", name);
    impl.event_bus->emit_audio_status("mic_device_switched", "warning", "Mic lost. Switched to \"" + name + "\".",
                                      "mic_device_switched", 0);
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = base::describe_failure(std::current_exception());
  }
  logger().error("Failed to recover mic on system default: {}", failure);
  impl.event_bus->emit_audio_status("mic_device_lost", "error", "Microphone disconnected. No devices available.",
                                    "mic_device_lost", 0);
}

}  // namespace corvane
