/*
 * Feeds text_delta frames to SttTokenEmitter and checks two results: the tokens its callback
 * receives and the audio chunks left in the replay buffer. Each call takes a frame, a reading of
 * that frame, the clock map, the replay buffer and a context. The reading comes from
 * read_appended_text_delta or is built by hand where a test needs several segments or an end of
 * turn. The map and buffer come from SentAudio and change as frames confirm audio, so each test or
 * table case builds its own.
 */
#include "corvane/stt/token_emitter.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "base/json.h"

namespace corvane {
namespace {

using base::Json;

// 16 samples per ms at 2 bytes each give 32, so a 100 ms chunk holds 3200 bytes.
constexpr std::int64_t BYTES_PER_MS = 32;  // 16 kHz PCM16

// Three 100 ms chunks of generation 1 sent on the socket and held for replay.
struct SentAudio {
  audio::AudioClockMap map{16000};
  SttReplayBuffer replay{10, BYTES_PER_MS};

  // Each chunk goes both to the replay buffer and, by byte count, to the clock map. The two must
  // describe the same audio, because a frontier found through the map decides which chunks the
  // buffer lets go. Together the chunks cover 0 to 300 ms.
  SentAudio() {
    for (std::int64_t ms : {0, 100, 200}) {
      audio::SttChunk chunk{std::vector<std::uint8_t>(100 * BYTES_PER_MS), {ms, 1}};
      replay.track(chunk);
      map.on_sent(static_cast<std::int64_t>(chunk.pcm.size()), chunk.position);
    }
  }
  // Start times stand for the chunks, so an untouched buffer reads {0, 100, 200} and an empty list
  // means all three were confirmed.
  std::vector<std::int64_t> held() const {
    std::vector<std::int64_t> out;
    for (const auto& chunk : replay.snapshot()) out.push_back(chunk.position.start_ms);
    return out;
  }
};

TEST(SttTokenEmitter, TranscriptFramesConfirmOnlyTheAudioTheyHeard) {
  struct Case {
    const char* frame;
    std::vector<std::int64_t> held;
  };
  // A chunk is let go once the frontier reaches its end. At 150 the chunk from 0 to 100 goes,
  // while the one from 100 to 200 is only half heard and stays. At exactly 100 the first chunk
  // still goes. An offset is added to the turn time, so 50 + 150 = 200 frees two chunks, and
  // force_audio_ms 200 gives the same result without a turn time.
  const std::array cases{
      Case{R"({"type":"text_delta","text":" hi","turn_audio_ms":150})", {100, 200}},
      Case{R"({"type":"text_delta","turn_audio_ms":100})", {100, 200}},
      Case{R"({"type":"text_delta","turn_audio_ms":50,"audio_clock_offset_ms":150})", {200}},
      Case{R"({"type":"text_delta","force_audio_ms":200})", {200}},
      // No frontier, or one that does not map: the frame confirms everything.
      Case{R"({"type":"text_delta","text":" hi"})", {}},
      Case{R"({"type":"text_delta","turn_audio_ms":5000})", {}},
      Case{R"({"type":"text_delta","turn_audio_ms":-5})", {}},
  };
  for (const Case& c : cases) {
    // Confirming removes chunks from the buffer, so a shared SentAudio would carry one case's
    // result into the next.
    SentAudio sent;
    // There is no token callback here, yet frames with text must still confirm their audio.
    SttTokenEmitter emitter(nullptr, [] { return 1.0; });
    const Json frame = Json::parse(c.frame);
    emitter.on_text_delta(frame, read_appended_text_delta(frame), sent.map, sent.replay, {});
    EXPECT_EQ(sent.held(), c.held) << c.frame;
  }
}

TEST(SttTokenEmitter, TokensCarrySessionConnectionTurnAndAudioClock) {
  SentAudio sent;
  std::vector<SttToken> tokens;
  // The emitter reads this variable through its clock callback, so the test sets the time by
  // assignment.
  double now = 10.0;
  SttTokenEmitter emitter([&](const SttToken& token) { tokens.push_back(token); }, [&] { return now; });
  const SttTokenContext context{"sess-1", 3};
  const Json frame = Json::parse(R"({"type":"text_delta","text":" héllo","turn_order":4,"turn_audio_ms":150})");
  emitter.on_text_delta(frame, read_appended_text_delta(frame), sent.map, sent.replay, context);
  // The clock moves before the empty frame, so counting that frame as a token would show up as a
  // last_token_ts of 10.25 instead of 10.0.
  now = 10.25;
  const Json empty = Json::parse(R"({"type":"text_delta","text":""})");
  emitter.on_text_delta(empty, read_appended_text_delta(empty), sent.map, sent.replay, context);

  ASSERT_EQ(tokens.size(), 1u);
  // The token holds code points rather than UTF-8 bytes, and the leading space survives.
  EXPECT_EQ(tokens[0].text, U" h\u00e9llo");
  EXPECT_EQ(tokens[0].session_id, "sess-1");
  EXPECT_EQ(tokens[0].connection, 3);
  EXPECT_EQ(tokens[0].turn_order, 4);
  EXPECT_FALSE(tokens[0].is_final);
  ASSERT_TRUE(tokens[0].turn_audio.has_value());
  EXPECT_EQ(tokens[0].turn_audio->generation, 1);
  // The first chunk starts at 0, so turn time 150 falls inside the second chunk, which also
  // belongs to generation 1.
  EXPECT_EQ(tokens[0].turn_audio->turn_audio_end_ms, 150);
  EXPECT_EQ(emitter.token_count(), 1);
  EXPECT_DOUBLE_EQ(emitter.last_token_ts(), 10.0);
}

TEST(SttTokenEmitter, EndOfTurnMarksTheLastSegmentOrEmitsAnEmptyMarker) {
  SentAudio sent;
  std::vector<SttToken> tokens;
  SttTokenEmitter emitter([&](const SttToken& token) { tokens.push_back(token); }, [] { return 1.0; });
  const Json frame = Json::parse(R"({"type":"text_delta"})");
  // The end of turn comes from the hand-built reading, since the frame has no such key. With two
  // segments the mark goes on the second, and with none it needs a token of its own, which makes
  // three tokens from two calls.
  emitter.on_text_delta(frame, {{U" a", U" b"}, true}, sent.map, sent.replay, {});
  emitter.on_text_delta(frame, {{}, true}, sent.map, sent.replay, {});
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_FALSE(tokens[0].is_final);
  EXPECT_TRUE(tokens[1].is_final);
  EXPECT_TRUE(tokens[2].is_final);
  EXPECT_TRUE(tokens[2].text.empty());
  // The empty marker is neither counted nor timed.
  EXPECT_EQ(emitter.token_count(), 2);
}

// Whatever the owner throws, a standard exception or not, stops there.
TEST(SttTokenEmitter, AFailingCallbackLosesOnlyThatToken) {
  SentAudio sent;
  int calls = 0;
  SttTokenEmitter emitter(
      [&](const SttToken&) {
        ++calls;
        if (calls == 1) throw std::runtime_error("owner broke");
        // An int is not derived from std::exception, so a handler for standard exceptions alone
        // would let this one through.
        if (calls == 2) throw 7;
      },
      [] { return 1.0; });
  const Json frame = Json::parse(R"({"type":"text_delta","text":" a"})");
  for (int i = 0; i < 3; ++i) {
    EXPECT_NO_THROW(emitter.on_text_delta(frame, read_appended_text_delta(frame), sent.map, sent.replay, {}));
  }
  EXPECT_EQ(calls, 3);
  // Tokens are counted even when the callback throws, so the two failures still add to the total.
  EXPECT_EQ(emitter.token_count(), 3);
}

TEST(SttTokenEmitter, AnEndOfTurnFrameCarriesTheSpellcheckOnEveryTokenAndTheTurnOnTheLast) {
  SentAudio sent;
  std::vector<SttToken> tokens;
  SttTokenEmitter emitter([&](const SttToken& token) { tokens.push_back(token); }, [] { return 1.0; });
  // The numbers arrive in mixed forms: 12.9 is cut to 12 and the string "840" is read as 840,
  // while a boolean and the string "12.5" are expected to give no value.
  const Json frame = Json::parse(R"({"type":"text_delta","turn_order":4,"end_of_turn":true,
      "spellcheck":{"status":"ok","corrections":[]},
      "force_to_eot_ms":12.9,"force_reason":"vad_pause","turn_open_ms":"840","request_to_report_ms":true,
      "report_to_force_ms":"12.5","head_warmup_held_words":2})");
  TextDeltaReading reading;
  reading.segments = {U" left", U" lobe"};
  reading.end_of_turn = true;
  reading.final_metadata.turn_text = U"left lobe";
  reading.final_metadata.turn_revised = true;
  emitter.on_text_delta(frame, reading, sent.map, sent.replay, {"s", 3});
  ASSERT_EQ(tokens.size(), 2u);
  for (const SttToken& token : tokens) {
    ASSERT_TRUE(token.upstream_spellcheck.has_value());
    EXPECT_EQ(token.upstream_spellcheck->status, "ok");
    EXPECT_EQ(token.turn_order, 4);
  }
  EXPECT_FALSE(tokens[0].is_final);
  EXPECT_EQ(tokens[0].turn_text, std::nullopt);
  EXPECT_EQ(tokens[0].force_to_eot_ms, std::nullopt);
  const SttToken& last = tokens[1];
  EXPECT_TRUE(last.is_final);
  EXPECT_EQ(last.turn_text, U"left lobe");
  EXPECT_TRUE(last.turn_revised);
  EXPECT_EQ(last.force_to_eot_ms, 12);
  EXPECT_EQ(last.force_reason, "vad_pause");
  EXPECT_EQ(last.turn_open_ms, 840);
  EXPECT_EQ(last.request_to_report_ms, std::nullopt);
  EXPECT_EQ(last.report_to_force_ms, std::nullopt);
  EXPECT_EQ(last.head_warmup_held_words, 2);

  // The same fields on a frame that does not end the turn reach no token.
  tokens.clear();
  // This reading has no segments, and not even an empty marker may come out, although the frame
  // itself says end_of_turn. What is emitted follows the reading.
  emitter.on_text_delta(frame, read_appended_text_delta(frame), sent.map, sent.replay, {"s", 3});
  EXPECT_TRUE(tokens.empty());
  const Json partial = Json::parse(R"({"type":"text_delta","text":" hi","spellcheck":{"status":"ok"},
      "turn_open_ms":5})");
  // A token does come out this time, so the test can show that the spellcheck and the turn timing
  // are left off it.
  emitter.on_text_delta(partial, read_appended_text_delta(partial), sent.map, sent.replay, {"s", 3});
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].upstream_spellcheck, std::nullopt);
  EXPECT_EQ(tokens[0].turn_open_ms, std::nullopt);
}

}  // namespace
}  // namespace corvane
