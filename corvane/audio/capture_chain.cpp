#include "corvane/audio/capture_chain.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "base/log.h"
#include "corvane/audio/config.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.capture_chain");
  return log;
}

}  // namespace

ChunkConditioner::ChunkConditioner(Stages stages) : stages_(std::move(stages)) {}

std::optional<PcmBlock> ChunkConditioner::apply_noise_suppression(std::span<const std::int16_t> pcm) {
  if (!krisp_active()) return PcmBlock(pcm.begin(), pcm.end());
  PcmBlock out = stages_.noise_canceller->process(pcm);
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<PcmBlock> ChunkConditioner::condition_chunk(std::span<const std::int16_t> pcm) {
  std::optional<PcmBlock> denoised = apply_noise_suppression(pcm);
  if (!denoised) return std::nullopt;
  if (!stages_.gain) return denoised;
  return apply_agc(*denoised);
}

PcmBlock ChunkConditioner::apply_agc(std::span<const std::int16_t> pcm) {
  if (!stages_.gain) return PcmBlock(pcm.begin(), pcm.end());
  std::lock_guard hold(gain_lock_);
  return stages_.gain(pcm);
}

void ChunkConditioner::flush_capture_tail(const ChunkSink& sink) {
  if (!krisp_active() || !stages_.noise_flush) return;
  const PcmBlock tail = stages_.noise_flush();
  if (tail.empty()) return;
  // The tail has been through the canceller already.
  sink(apply_agc(tail));
}

CaptureCallback::CaptureCallback(CaptureCallbackSetup setup, std::shared_ptr<LiveValidationState> validation)
    : setup_(std::move(setup)), validation_(std::move(validation)) {
  if (setup_.conditioner == nullptr || !setup_.sink) {
    throw std::invalid_argument("a capture callback needs a conditioner and a sink");
  }
  if (setup_.channels == 0) throw std::invalid_argument("a capture callback needs at least one channel");
  if (setup_.capture_rate != SAMPLE_RATE) {
    const ResampleFactors factors = compute_resample_factors(setup_.capture_rate, SAMPLE_RATE);
    resampler_.emplace(factors.up, factors.down);
  }
  if (validation_) {
    std::lock_guard hold(validation_->lock);
    validation_->replay = [this](PcmBlock block) { condition_and_write(std::move(block)); };
    validation_->live = [this](HeldBlock block) {
      try {
        deliver_live(std::move(block.mono), block.status);
      } catch (const std::exception& e) {
        report_failure("block", e);
      }
    };
  }
}

CaptureCallback::~CaptureCallback() {
  if (!validation_) return;
  // The state may outlive this handler; its sinks point here.
  std::lock_guard hold(validation_->lock);
  validation_->replay = {};
  validation_->live = {};
}

void CaptureCallback::on_block(std::span<const std::int16_t> interleaved, CallbackStatus status) {
  try {
    PcmBlock mono = mix_to_mono(interleaved, setup_.channels);
    if (validation_ && collect(mono, status)) return;
    deliver_live(std::move(mono), status);
  } catch (const std::exception& e) {
    report_failure("block", e);
  }
}

bool CaptureCallback::collect(const PcmBlock& mono, CallbackStatus status) {
  LiveValidationState& state = *validation_;
  std::lock_guard hold(state.lock);
  if (state.active) {
    if (!state.replaying) return false;
    state.held_back.push_back(HeldBlock{mono, status});
    return true;
  }
  // Nothing of a buffered block reaches the status handler, the tap or the
  // ring: the validator decides first.
  if (status != 0) state.errors.push_back(callback_status_text(status));
  state.raw_chunks.push_back(mono);
  state.frame_energies.push_back(block_energy(mono));
  state.pipeline_chunks.push_back(to_pipeline_rate(PcmBlock(mono)));
  ++state.blocks_collected;
  state.block_arrived.notify_all();
  return true;
}

void CaptureCallback::deliver_live(PcmBlock mono, CallbackStatus status) {
  if (status != 0) {
    const std::string text = callback_status_text(status);
    logger().warning("Audio callback status: {}", text);
    if (setup_.status_handler) {
      try {
        setup_.status_handler(text);
      } catch (const std::exception& e) {
        report_failure("status handler", e);
      }
    }
  }
  if (setup_.raw_tap) {
    try {
      setup_.raw_tap(mono, setup_.capture_rate);
    } catch (const std::exception& e) {
      logger().error("on_raw_audio callback failed: {}", e.what());
    }
  }
  condition_and_write(to_pipeline_rate(std::move(mono)));
}

void CaptureCallback::condition_and_write(PcmBlock pipeline) {
  if (setup_.conditioner->passes_through()) {
    if (!pipeline.empty()) setup_.sink(pipeline);
    return;
  }
  std::optional<PcmBlock> out;
  try {
    out = setup_.conditioner->condition_chunk(pipeline);
  } catch (const std::exception& e) {
    report_failure("conditioning", e);
    out = std::move(pipeline);
  }
  if (out && !out->empty()) setup_.sink(*out);
}

PcmBlock CaptureCallback::to_pipeline_rate(PcmBlock mono) {
  // At the pipeline's own rate the block goes on as it is, uncopied.
  if (!resampler_) return mono;
  // Each block on its own, silence assumed beyond both its ends: nothing
  // carries from one block to the next.
  PcmBlock pipeline;
  pipeline.reserve(mono.size() * static_cast<std::size_t>(resampler_->up()) /
                       static_cast<std::size_t>(resampler_->down()) +
                   1);
  resampler_->process(std::span<const std::int16_t>(mono), pipeline);
  resampler_->flush(pipeline);
  return pipeline;
}

void CaptureCallback::flush_tail() { setup_.conditioner->flush_capture_tail(setup_.sink); }

void CaptureCallback::report_failure(std::string_view stage, const std::exception& error) {
  // Once per stream: a failing stage fails on every block, and the engine
  // needs to hear of it, not 30 times a second.
  if (failure_reported_.exchange(true)) return;
  logger().error("Capture callback failed in {} ({}); capture goes on, audio passes unconditioned", stage,
                 error.what());
  if (!setup_.status_handler) return;
  try {
    setup_.status_handler(std::string("Capture callback failed: ") + error.what());
  } catch (const std::exception& e) {
    logger().debug("status_handler raised after a capture callback failure: {}", e.what());
  }
}

StreamBlockCallback stream_callback_of(std::shared_ptr<CaptureCallback> callback) {
  return [callback = std::move(callback)](std::span<const std::int16_t> interleaved, unsigned long,
                                          CallbackStatus status) { callback->on_block(interleaved, status); };
}

}  // namespace corvane::audio
