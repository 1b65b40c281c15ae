#include "corvane/audio/open_attempt.h"

#include <exception>
#include <set>
#include <utility>

#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/open_ladder.h"
#include "corvane/audio/open_policy.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.open_attempt");
  return log;
}

std::string device_text(std::optional<int> device) { return device ? std::to_string(*device) : "None"; }

std::int64_t elapsed_ms(ValidationClock& clock, double since) {
  return static_cast<std::int64_t>((clock.now_s() - since) * 1000.0);
}

// Abort and close, neither failure replacing what the caller is handling.
// An abort, not a stop: a stream that has delivered nothing yet would make
// its stop wait for the host's first block (over a second on a sound server
// that has just started), and the next attempt would wait with it.
void discard_stream(CaptureStream& opened, std::string_view occasion) {
  if (opened.stream) {
    try {
      opened.stream->abort();
    } catch (const std::exception& e) {
      logger().debug("Ignoring stream.abort() failure during {} cleanup: {}", occasion, e.what());
    }
  }
  opened.stream.reset();
  opened.callback.reset();
}

}  // namespace

std::vector<RateStep> build_capture_rate_ladder(const RateLadderInputs& inputs) {
  const bool auto_convert = inputs.is_windows && inputs.host_api_index.has_value() &&
                            lower_text(inputs.host_api_name).find("wasapi") != std::string::npos &&
                            !inputs.use_exclusive;
  std::vector<std::int64_t> rates;
  std::set<std::int64_t> seen;
  const auto add_rate = [&](std::optional<std::int64_t> rate) {
    if (!rate || !seen.insert(*rate).second) return;
    rates.push_back(*rate);
  };
  const std::optional<std::int64_t> device_default =
      inputs.device_default_rate ? std::optional<std::int64_t>(*inputs.device_default_rate) : std::nullopt;
  if (auto_convert && inputs.audio_capture_rate == 0) {
    add_rate(device_default && *device_default != 0 ? *device_default : inputs.capture_rate);
    if (!inputs.skinny_wasapi) add_rate(16000);
  } else if (auto_convert && inputs.skinny_wasapi) {
    std::int64_t only = 16000;
    if (device_default && *device_default != 0) {
      only = *device_default;
    } else if (inputs.capture_rate != 0) {
      only = inputs.capture_rate;
    }
    add_rate(only);
  } else {
    add_rate(device_default);
    add_rate(inputs.capture_rate);
    add_rate(16000);
  }
  std::vector<RateStep> ladder;
  for (const std::int64_t rate : rates) ladder.push_back(RateStep{rate, auto_convert});
  return ladder;
}

std::string render_rate_ladder(const std::vector<RateStep>& ladder) {
  std::string text = "[";
  for (std::size_t i = 0; i < ladder.size(); ++i) {
    if (i > 0) text += ", ";
    text += '(';
    text += std::to_string(ladder[i].rate_hz);
    text += ", ";
    text += base::bool_text(ladder[i].auto_convert);
    text += ')';
  }
  text += ']';
  return text;
}

std::optional<CaptureStream> try_open(OpenAttemptHost& host, std::optional<int> target,
                                      const OpenAttemptOptions& options, const std::string& attempt_id,
                                      std::vector<MicOpenAttempt>& attempts) {
  host.resolve_capture_channels(target);
  RateLadderInputs inputs;
  inputs.capture_rate = host.resolve_capture_rate(target);
  inputs.device_default_rate = host.device_default_rate(target);
  inputs.host_api_index = host.host_api_index_for_device(target);
  inputs.host_api_name = host.host_api_name_for_device(target);
  inputs.is_windows = host.is_windows();
  inputs.use_exclusive = host.use_exclusive();
  inputs.skinny_wasapi = options.skinny_wasapi;
  inputs.audio_capture_rate = host.audio_capture_rate();
  const std::vector<RateStep> ladder = build_capture_rate_ladder(inputs);
  logger().info("Rate ladder for device {}: {}", device_text(target), render_rate_ladder(ladder));

  const bool skip_validation = inputs.use_exclusive || options.skip_live_validation;
  if (options.skip_live_validation && !inputs.use_exclusive) {
    logger().info("Skipping live stream validation for known-good reopen (device={})", device_text(target));
  }

  ValidationClock& clock = host.clock();
  const double settle_ms = WDM_SETTLE_SECONDS * 1000.0;
  std::exception_ptr last_error;
  const auto record = [&](std::int64_t rate, AttemptResult result, std::optional<std::string> err, double started) {
    attempts.push_back(MicOpenAttempt{attempt_id, target ? std::optional<std::int64_t>(*target) : std::nullopt,
                                      inputs.host_api_name, host.windows_endpoint_id(), rate, result, std::move(err),
                                      elapsed_ms(clock, started)});
  };

  for (const RateStep& step : ladder) {
    host.prepare_rate(step.rate_hz, step.auto_convert);
    const std::optional<platform::portaudio::WasapiSettings> extra =
        step.auto_convert ? host.build_extra_settings(true, target) : std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const double started = clock.now_s();
      std::shared_ptr<LiveValidationState> validation =
          skip_validation ? nullptr : std::make_shared<LiveValidationState>();
      CaptureStream opened;
      try {
        opened = host.open_stream(target, validation, extra);
        opened.stream->start();
        if (validation) {
          const LiveValidationResult verdict = host.validate(*validation, target, options.allow_low_cv_pass);
          if (!verdict.accepted) {
            const std::string failure = verdict.failure.value_or("");
            logger().warning("Skipping {} Hz (auto_convert={}): live stream validation failed ({})", step.rate_hz,
                             base::bool_text(step.auto_convert), failure.empty() ? "unknown" : failure);
            discard_stream(opened, "validation");
            record(step.rate_hz, AttemptResult::fail, failure.empty() ? "validation_failed" : failure, started);
            if (attempt == 0 && failure == "zero_callbacks") {
              logger().info(
                  "Zero-callback cold open at {} Hz (auto_convert={}) — settle {:.0f}ms then retry same device",
                  step.rate_hz, base::bool_text(step.auto_convert), settle_ms);
              clock.sleep(WDM_SETTLE_SECONDS);
              continue;
            }
            break;
          }
        }
        record(step.rate_hz, AttemptResult::ok, std::nullopt, started);
        logger().info("Opened device {} at {} Hz (auto_convert={})", device_text(target), step.rate_hz,
                      base::bool_text(step.auto_convert));
        return opened;
      } catch (const std::exception& e) {
        last_error = std::current_exception();
        const std::string text = e.what();
        discard_stream(opened, "retry");
        record(step.rate_hz, AttemptResult::fail, text.substr(0, ATTEMPT_ERROR_MAX_CHARS), started);
        if (attempt == 0 && is_transient_wdm_ks_pin_error(text)) {
          logger().info(
              "Transient WDM-KS pin error on cold open at {} Hz (auto_convert={}) — settle {:.0f}ms then retry: {}",
              step.rate_hz, base::bool_text(step.auto_convert), settle_ms, text);
          clock.sleep(WDM_SETTLE_SECONDS);
          continue;
        }
        logger().warning("Failed to open at {} Hz (auto_convert={}): {}", step.rate_hz,
                         base::bool_text(step.auto_convert), text);
        if (options.skinny_wasapi && should_skip_remaining_wasapi_rates(text)) throw;
        break;
      }
    }
  }
  if (last_error) std::rethrow_exception(last_error);
  return std::nullopt;
}

}  // namespace corvane::audio
