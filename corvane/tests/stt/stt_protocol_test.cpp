/*
 * Pins what the recognition clients put on the wire at the start of a session and how they size
 * audio messages. The capability list feeds the config frame, and the same SttConfigFrameBase is
 * given to both adapters' frame builders, so a field changed there shows in either frame. The
 * padding helper works on plain bytes, with the minimum computed apart from it from a chunk's
 * samples and milliseconds.
 */
#include "corvane/stt/stt_protocol.h"

#include <gtest/gtest.h>

#include <array>

#include "base/json.h"
#include "corvane/audio/config.h"
#include "corvane/stt/assembly/config_frame.h"
#include "corvane/stt/assembly_stt_client.h"
#include "corvane/stt/mistral_stt_client.h"

namespace corvane {
namespace {

TEST(SttProtocol, CapabilitiesInTheirFixedOrderWarmSegmentsOnlyWhenAsked) {
  EXPECT_EQ(stt_client_capabilities(false),
            (std::vector<std::string>{"vad_pause", "vad_pause_any_gap", "speech_started", "cut_mark_joiners"}));
  EXPECT_EQ(stt_client_capabilities(true), (std::vector<std::string>{"vad_pause", "vad_pause_any_gap", "speech_started",
                                                                     "cut_mark_joiners", "warm_segments"}));
}

TEST(SttProtocol, ShortAudioIsPaddedToFiftyMilliseconds) {
  // A sample is two bytes, so 1600 samples in 100 ms are 3200 bytes and 50 ms of them 1600. A
  // chunk length of zero counts as 1 ms: 800 * 2 * 50 = 80000, with no division by zero.
  EXPECT_EQ(min_audio_message_bytes(1600, 100), 1600);
  EXPECT_EQ(min_audio_message_bytes(800, 50), 1600);
  EXPECT_EQ(min_audio_message_bytes(1102, 50), 2204);
  EXPECT_EQ(min_audio_message_bytes(800, 0), 80000);
  struct Case {
    std::size_t in;
    std::size_t out;
  };
  // Empty input stays empty instead of becoming 50 ms of silence, and input at or over the minimum
  // passes unchanged.
  for (const Case c : std::array{Case{320, 1600}, Case{1599, 1600}, Case{1600, 1600}, Case{3200, 3200}, Case{0, 0}}) {
    std::vector<std::uint8_t> pcm(c.in, 7);
    const auto padded = pad_to_min_audio_message(pcm, 1600);
    ASSERT_EQ(padded.size(), c.out) << c.in;
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), padded.begin())) << c.in;
    EXPECT_TRUE(std::all_of(padded.begin() + static_cast<std::ptrdiff_t>(c.in), padded.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << c.in;
  }
}

TEST(SttProtocol, MistralConfigKeysInOrderWithFailoverOnlyBeforeTheFirstSession) {
  SttConfigFrameBase base{"sess-1", "beta", false, "assembly", false};
  const base::Json first = mistral_config_frame(base);
  std::vector<std::string> keys;
  for (const auto& item : first.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "sample_rate", "target_streaming_delay_ms", "session_id",
                                            "build_channel", "client_source", "capabilities", "failover_from"}));
  EXPECT_EQ(first["model"], "voxtral-mini-transcribe-realtime-2602");
  EXPECT_TRUE(first["target_streaming_delay_ms"].is_null());
  EXPECT_EQ(first["client_source"], "ovelin_dareduziv");
  EXPECT_EQ(first["session_id"], "sess-1");
  EXPECT_EQ(first["failover_from"], "assembly");
  EXPECT_FALSE(first.contains("type"));

  // Only this flag changes; the failover source is still "assembly", so the key goes away because
  // a session was once connected.
  base.ever_connected = true;
  EXPECT_FALSE(mistral_config_frame(base).contains("failover_from"));
  // The third field asks for warm segments, which makes the capabilities five. An empty failover
  // source leaves its key out, whereas an empty session id is still sent.
  base = {"", "", true, "", false};
  const base::Json plain = mistral_config_frame(base);
  EXPECT_FALSE(plain.contains("failover_from"));
  EXPECT_EQ(plain["session_id"], "");
  EXPECT_EQ(plain["capabilities"].size(), 5u);
}

TEST(SttProtocol, BothAdaptersFramesNameTheRateTheAudioIsSentAt) {
  for (const std::int64_t rate : {8000, 16000, 22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    SttConfigFrameBase base;
    base.sample_rate_hz = rate;
    EXPECT_EQ(mistral_config_frame(base)["sample_rate"], rate);
    EXPECT_EQ(assembly::assembly_config_frame({}, base)["sample_rate"], rate);
  }
  // The adapters take the rate the ring converts the recognition audio to.
  SttClientConfig config;
  // The clients are built only to read their config frame and are never run, so nothing has to
  // listen here.
  config.ws_url = "ws://127.0.0.1:9/ws/stt";
  EXPECT_EQ(MistralSttClient(config).config_frame()["sample_rate"], audio::audio_config().stt_sample_rate_hz);
  EXPECT_EQ(AssemblySttClient(config).config_frame()["sample_rate"], audio::audio_config().stt_sample_rate_hz);
}

}  // namespace
}  // namespace corvane
