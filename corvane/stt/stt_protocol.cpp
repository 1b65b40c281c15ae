#include "corvane/stt/stt_protocol.h"

#include <algorithm>

#include "base/json.h"

namespace corvane {

std::vector<std::string> stt_client_capabilities(bool warm_segments_requested) {
  std::vector<std::string> words{std::string(STT_CAPABILITY_VAD_PAUSE), std::string(STT_CAPABILITY_VAD_PAUSE_ANY_GAP),
                                 std::string(STT_CAPABILITY_SPEECH_STARTED),
                                 std::string(STT_CAPABILITY_CUT_MARK_JOINERS)};
  if (warm_segments_requested) words.emplace_back(STT_CAPABILITY_WARM_SEGMENTS);
  return words;
}

std::int64_t min_audio_message_bytes(std::int64_t chunk_samples, std::int64_t chunk_duration_ms) {
  return chunk_samples * 2 * 50 / std::max<std::int64_t>(1, chunk_duration_ms);
}

std::vector<std::uint8_t> pad_to_min_audio_message(std::vector<std::uint8_t> pcm, std::int64_t min_bytes) {
  if (!pcm.empty() && static_cast<std::int64_t>(pcm.size()) < min_bytes) pcm.resize(static_cast<std::size_t>(min_bytes), 0);
  return pcm;
}

base::Json mistral_config_frame(const SttConfigFrameBase& base) {
  base::Json frame = base::Json::object();
  frame["model"] = MISTRAL_STT_MODEL;
  frame["sample_rate"] = base.sample_rate_hz;
  frame["target_streaming_delay_ms"] = nullptr;
  frame["session_id"] = base.session_id;
  frame["build_channel"] = base.build_channel;
  frame["client_source"] = STT_CLIENT_SOURCE;
  frame["capabilities"] = stt_client_capabilities(base.warm_segments_requested);
  if (!base.failover_from.empty() && !base.ever_connected) frame["failover_from"] = base.failover_from;
  return frame;
}

}  // namespace corvane
