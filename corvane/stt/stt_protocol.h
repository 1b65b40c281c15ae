#pragma once
// The client side of the recognition wire protocol that does not need a
// socket: the words every configuration frame advertises, the padding of
// short audio frames, and the base keys of the configuration frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

inline constexpr std::string_view STT_CLIENT_SOURCE = "ovelin_dareduziv";
inline constexpr std::string_view STT_CAPABILITY_VAD_PAUSE = "vad_pause";
inline constexpr std::string_view STT_CAPABILITY_VAD_PAUSE_ANY_GAP = "vad_pause_any_gap";
inline constexpr std::string_view STT_CAPABILITY_SPEECH_STARTED = "speech_started";
inline constexpr std::string_view STT_CAPABILITY_CUT_MARK_JOINERS = "cut_mark_joiners";
inline constexpr std::string_view STT_CAPABILITY_WARM_SEGMENTS = "warm_segments";

// The four capability words in their fixed order, then "warm_segments" when
// warm segments were requested.
std::vector<std::string> stt_client_capabilities(bool warm_segments_requested);

// 50 ms of 16-bit mono PCM at the recognition cadence: chunk_samples x 2 x 50
// / max(1, chunk_duration_ms), rounded down (1600 bytes at 16 kHz).
std::int64_t min_audio_message_bytes(std::int64_t chunk_samples, std::int64_t chunk_duration_ms);

// `pcm` padded with zero bytes up to `min_bytes`; an empty frame stays empty.
std::vector<std::uint8_t> pad_to_min_audio_message(std::vector<std::uint8_t> pcm, std::int64_t min_bytes);

struct SttConfigFrameBase {
  std::string session_id;
  std::string build_channel;
  bool warm_segments_requested = false;
  // The provider this client stands in for; sent until the run's first
  // session_created, so the proxy counts the switch once.
  std::string failover_from;
  bool ever_connected = false;
  // The rate of the audio frames the socket carries (the ring converts the
  // recognition chunks to it), so the frame names what the proxy hears.
  std::int64_t sample_rate_hz = 16000;
};

inline constexpr std::string_view MISTRAL_STT_MODEL = "voxtral-mini-transcribe-realtime-2602";

// The Mistral adapter's configuration frame, keys in this order: model,
// sample_rate (the wire rate), target_streaming_delay_ms (null), session_id, build_channel
// (both also when empty), client_source, capabilities and, until the run's
// first session of a fallback client, failover_from.
base::Json mistral_config_frame(const SttConfigFrameBase& base);

}  // namespace corvane
