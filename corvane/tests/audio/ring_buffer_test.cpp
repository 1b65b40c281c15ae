// The audio ring: voice-activity and recognition drains with their capture
// positions, recognition waiting for the voice-activity stage, the backlog
// caps, the tail flush, generations across a reset,
// the wake-ups posted to the loop, the capture-live gate, and a producer
// thread feeding both readers over a real io_context.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/tests/support/ws_test_client.h"

namespace corvane::audio {
namespace {

namespace asio = boost::asio;

// Drives one AudioRingBuffer per case and checks both the samples each reader drains and the
// capture position stamped on them. Most cases write slices of a numbered sample stream and
// compare each drained chunk with the slice rebuilt from the same offset, so a lost, repeated or
// shifted sample makes the vectors differ. Simple cases call the drain methods directly; the
// others spawn coroutines that the test thread runs on an io_context. Timed cases pass the ring a
// hand-moved clock whose callback captures `this`, so the clock must outlive the ring and stay
// where it is.
struct FakeClock {
  double now = 100.0;
  MonotonicClock fn() {
    return [this] { return now; };
  }
};

// Sample i of a recognisable stream: no two neighbours are equal.
std::int16_t sample_at(std::int64_t i) { return static_cast<std::int16_t>((i * 7919) % 65536 - 32768); }

// `from` is an absolute stream offset, so ramp(300) followed by ramp(300, 300) equals ramp(600).
// The multiplier is odd, so a value comes back only after 65536 samples, and a slice taken at a
// wrong nearby offset cannot match.
std::vector<std::int16_t> ramp(std::int64_t n, std::int64_t from = 0) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = sample_at(from + i);
  return out;
}

// Undoes the little-endian byte order of the recognition chunks. The step through uint16_t
// rebuilds the bit pattern before the sign is applied: bytes 0x00, 0x80 give 0x8000, which is
// -32768.
std::vector<std::int16_t> from_bytes(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  }
  return out;
}

// The defaults make a recognition chunk 800 samples, or 50 ms at 16 kHz, and cap the backlog at 4
// s, or 64000 samples. With the wire rate also 16000, drained samples can be compared directly
// with what was written.
RingOptions options(std::int64_t source_samples = 800, std::int64_t wire_hz = 16000, double max_seconds = 4.0) {
  RingOptions o;
  o.stt_backlog_policy = SttBacklogPolicy{max_seconds, 16000};
  o.format = RingFormat{source_samples, wire_hz};
  return o;
}

// Runs `body` on `loop` as a coroutine and reports its failure, if any.
struct Spawned {
  bool done = false;
  // Stays null when the coroutine returned normally, so tests assert that it is false.
  std::exception_ptr error;
};
void spawn(asio::io_context& loop, std::function<asio::awaitable<void>()> body, Spawned& out) {
  // The callable itself is handed over, not the awaitable it returns, so a lambda's captures stay
  // alive for as long as its coroutine runs. Whatever it captures by reference, and `out`, must
  // still outlive that run.
  asio::co_spawn(loop, std::move(body), [&out](std::exception_ptr e) {
    // Stored before `done`, so code that stops on `done` finds the error already in place.
    out.error = e;
    out.done = true;
  });
}

// Every chunk of one sequence over `reader`, until it ends.
asio::awaitable<void> collect(SttChunkReader reader, std::vector<SttChunk>& out) {
  // `reader` is a by-value parameter and so lives in the coroutine frame, while `out` belongs to
  // the caller. The loop ends on the first empty optional, which a waiting reader gets once a
  // reset has superseded its generation.
  SttChunkStream stream = reader.stamped();
  while (std::optional<SttChunk> chunk = co_await stream.next()) out.push_back(std::move(*chunk));
}

TEST(CaptureSamplesToMs, RoundsDownOnTheSixteenKilohertzClock) {
  // One millisecond is 16 samples: 15 samples still count as 0 ms and the sixteenth makes it 1.
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {{0, 0},    {15, 0},   {16, 1},
                                                                    {512, 32}, {800, 50}, {16000, 1000}};
  for (auto [samples, ms] : cases) EXPECT_EQ(capture_samples_to_ms(samples), ms) << samples;
}

// ---- voice activity -----------------------------------------------------------

TEST(AudioRingBuffer, AVadChunkNeedsAWholeChunkAndOnlyThenIsAWakeUpPosted) {
  asio::io_context loop;
  AudioRingBuffer ring(options());
  ring.bind_loop(loop);
  // One sample short of the 512 a voice-activity chunk needs.
  ring.write(ramp(511));
  EXPECT_EQ(ring.drain_vad_stamped(), std::nullopt);
  EXPECT_EQ(loop.poll(), 0u);  // neither side holds a whole chunk
  ring.write(ramp(1, 511));
  // The poll above ran out of work, which puts the io_context in the stopped state; without
  // restart() the next poll would run nothing and return 0.
  loop.restart();
  // 512 samples complete a voice-activity chunk but not an 800-sample recognition chunk, so
  // exactly one handler is queued.
  EXPECT_EQ(loop.poll(), 1u);  // the voice-activity wake-up
  const std::optional<VadChunk> chunk = ring.drain_vad_stamped();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->pcm, ramp(512));
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(chunk->position, (CapturePosition{0, 0}));
}

TEST(AudioRingBuffer, VadChunksSpanWritesAndStepBy32Ms) {
  AudioRingBuffer ring(options());
  ring.write(ramp(300));
  ring.write(ramp(300, 300));
  const std::optional<VadChunk> first = ring.drain_vad_stamped();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pcm, ramp(512));
  EXPECT_EQ(first->position.start_ms, 0);
  EXPECT_EQ(ring.drain_vad_stamped(), std::nullopt);  // 88 wait
  // 600 samples written less 512 drained leaves 88, and 424 more complete the second chunk
  // exactly.
  ring.write(ramp(424, 600));
  const std::optional<VadChunk> second = ring.drain_vad_stamped();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pcm, ramp(512, 512));
  // The position follows the samples drained, not the write boundaries: 512 / 16 = 32 ms.
  EXPECT_EQ(second->position.start_ms, 32);
}

TEST(AudioRingBuffer, TheVadSequenceWaitsOnTheLoopAndFailsBeforeBindLoop) {
  AudioRingBuffer unbound(options());
  unbound.write(ramp(1024));  // accepted without a loop
  asio::io_context loop;
  Spawned failed;
  std::string message;
  spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        // The sequence is opened outside the try block, so the message checked below can come only
        // from next(). Opening is allowed without a loop; waiting is not.
        VadChunkStream stream = unbound.iter_vad_chunks_stamped();
        try {
          co_await stream.next();
        } catch (const std::logic_error& e) {
          message = e.what();
        }
      },
      failed);
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return failed.done; }));
  EXPECT_EQ(message, "Call bind_loop() first");
  // The recognition side refuses earlier than the voice-activity side: opening the reader already
  // throws.
  EXPECT_THROW(unbound.open_stt_reader(), std::logic_error);

  AudioRingBuffer ring(options());
  ring.bind_loop(loop);
  std::vector<VadChunk> got;
  Spawned reader;
  base::CancelToken token;
  spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        VadChunkStream stream = ring.iter_vad_chunks_stamped();
        // This loop has no exit of its own. It ends when the cancelled next() throws, which
        // completes the coroutine and sets `reader.done`.
        for (;;) got.push_back(co_await stream.next(token));
      },
      reader);
  // Clears a stopped state the first run may have left, so that poll() can start the new
  // coroutine.
  loop.restart();
  // Runs the reader up to its first wait while the ring is empty, so the write below has to wake
  // it.
  loop.poll();
  EXPECT_TRUE(got.empty());
  // 1100 samples are two chunks of 512 and a remainder of 76.
  ring.write(ramp(1100));
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return got.size() == 2; }));
  EXPECT_EQ(got[1].position.start_ms, 32);
  token.cancel();  // a cancelled wait leaves the 76 waiting samples alone
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return reader.done; }));
  ring.write(ramp(436, 1100));
  // The 76 samples left over and the 436 new ones make one chunk that begins at sample 1024, which
  // shows the cancelled wait consumed nothing.
  EXPECT_EQ(ring.drain_vad_stamped()->pcm, ramp(512, 1024));
}

TEST(AudioRingBuffer, WithoutAVadReaderTheVadSideKeepsEverythingUntilItIsDrained) {
  base::log::Capture capture;
  AudioRingBuffer ring(options(800, 16000, 30.0));
  const std::vector<std::int16_t> second = ramp(16000);
  // 61 s go in against a recognition cap of 30 s, so that side must trim while the voice-activity
  // side still starts at sample 0.
  for (int i = 0; i < 61; ++i) ring.write(second);
  const std::optional<VadChunk> chunk = ring.drain_vad_stamped();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->position.start_ms, 0);
  EXPECT_EQ(chunk->pcm, ramp(512));
  for (const std::string& line : capture.messages("corvane.audio.ring_buffer")) {
    // Trim lines of the recognition side start with "STT" and are expected here; only a line about
    // dropped voice-activity audio fails the test.
    EXPECT_FALSE(line.starts_with("VAD")) << line;
  }
}

// ---- recognition drains ---------------------------------------------------------

struct DrainStep {
  enum Kind { write, flush, drain } kind;
  std::int64_t samples = 0;            // write: how many; drain: expected chunk length
  // When this is empty the step expects no chunk at all, and `samples` and `ends_tail` are not
  // looked at.
  std::optional<std::int64_t> at = {};  // drain: expected start_ms; none for no chunk
  // Expected on the chunk that empties the ring while a flush is in force, even if that chunk is
  // full-sized or has no samples.
  bool ends_tail = false;
};

struct DrainCase {
  const char* name;
  std::vector<DrainStep> steps;
};

TEST(AudioRingBuffer, RecognitionDrainsWholeChunksAndAFlushLetsTheTailOut) {
  using S = DrainStep;
  // In the last case 1000 + 160 samples leave as 800 at 0 ms and 360 at 50 ms, the second ending
  // the tail. The flush stays in force, so 160 samples written later also leave short, at sample
  // 1160, which is 72.5 ms and rounds down to 72.
  const std::vector<DrainCase> cases = {
      {"exactly one chunk", {{S::write, 800}, {S::drain, 800, 0}, {S::drain, 0, std::nullopt}}},
      {"1200 without a flush", {{S::write, 1200}, {S::drain, 800, 0}, {S::drain, 0, std::nullopt}}},
      {"the 400 after a flush",
       {{S::write, 1200}, {S::drain, 800, 0}, {S::flush}, {S::drain, 400, 50, true}, {S::drain, 0, std::nullopt}}},
      {"2000 with a flush pending",
       {{S::write, 2000},
        {S::flush},
        {S::drain, 800, 0},
        {S::drain, 800, 50},
        {S::drain, 400, 100, true},
        {S::drain, 0, std::nullopt}}},
      {"a flush ends even an empty tail once",
       {{S::write, 800}, {S::drain, 800, 0}, {S::flush}, {S::drain, 0, 50, true}, {S::drain, 0, std::nullopt}}},
      {"a whole chunk that empties the ring ends the tail",
       {{S::write, 800}, {S::flush}, {S::drain, 800, 0, true}, {S::drain, 0, std::nullopt}}},
      {"writes after the flush request still leave",
       {{S::write, 1000},
        {S::flush},
        {S::write, 160},
        {S::drain, 800, 0},
        {S::drain, 360, 50, true},
        {S::write, 160},
        {S::drain, 160, 72, true},
        {S::drain, 0, std::nullopt}}},
  };
  for (const DrainCase& c : cases) {
    SCOPED_TRACE(c.name);
    AudioRingBuffer ring(options());
    // Both counters double as stream offsets: `written` is where the next write continues the
    // ramp, and `drained` is where the next chunk must begin.
    std::int64_t written = 0;
    std::int64_t drained = 0;
    for (const DrainStep& step : c.steps) {
      if (step.kind == S::write) {
        ring.write(ramp(step.samples, written));
        written += step.samples;
      } else if (step.kind == S::flush) {
        ring.request_stt_tail_flush();
      } else {
        const std::optional<SourceChunk> chunk = ring.drain_stt_if_current(ring.generation());
        if (!step.at) {
          EXPECT_EQ(chunk, std::nullopt);
          continue;
        }
        // Stops the test on a missing chunk, since the lines below dereference it.
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->pcm, ramp(step.samples, drained));
        EXPECT_EQ(chunk->position, (CapturePosition{*step.at, ring.generation()}));
        EXPECT_EQ(chunk->ends_tail, step.ends_tail);
        drained += step.samples;
      }
    }
    // A pending or finished flush must not disturb the count: the backlog is always what went in
    // less what came out.
    EXPECT_EQ(ring.stt_backlog_samples(), written - drained);
  }
}

// A voice-activity stage that falls behind capture holds the recognition
// audio back until it has judged the audio before each chunk, so that a
// pause it reports reaches the proxy right behind the audio it heard.
TEST(AudioRingBuffer, RecognitionWaitsForTheVoiceActivityStagesJudgement) {
  struct Step {
    enum Kind { attach, detach, write, judged, stale_judged, flush, stall, drain } kind;
    // The unit depends on the kind, and attach, detach, flush and drain steps ignore it.
    std::int64_t value = 0;               // write: samples; judged: end_ms; stall: seconds
    std::optional<std::int64_t> at = {};  // drain: expected start_ms; none for no chunk
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  using S = Step;
  // A chunk may leave once the judged time has reached its start. The first starts at 0 ms, so a
  // judgement up to 0 is enough; the second starts at 50 ms, so 32 holds it and 64 releases it. A
  // silent stage still holds audio after 2 s but no longer after 3 s. For the half-cap case, 31200
  // samples are just under 2 s and 800 more reach 32000.
  const std::vector<Case> cases = {
      {"no stage, nothing waits", {{S::write, 800}, {S::drain, 0, 0}}},
      {"each chunk once the audio before it is judged",
       {{S::attach},
        {S::write, 1600},
        {S::drain},
        {S::judged, 0},
        {S::drain, 0, 0},
        {S::drain},
        {S::judged, 32},
        {S::drain},
        {S::judged, 64},
        {S::drain, 0, 50}}},
      {"the stage ending lets the audio go", {{S::attach}, {S::write, 800}, {S::drain}, {S::detach}, {S::drain, 0, 0}}},
      {"the stop's flush lets the audio go", {{S::attach}, {S::write, 800}, {S::flush}, {S::drain, 0, 0}}},
      {"a stage that judges nothing of the waiting audio for a while",
       {{S::attach}, {S::write, 800}, {S::stall, 2}, {S::drain}, {S::stall, 1}, {S::drain, 0, 0}}},
      // Capture stalled: the stage had nothing to judge, and the burst that
      // follows still waits for it.
      {"audio after a capture stall waits afresh",
       {{S::attach}, {S::stall, 5}, {S::write, 800}, {S::drain}, {S::judged, 32}, {S::drain, 0, 0}}},
      // Two of the four seconds the backlog keeps: waiting longer would let
      // the cap drop words the stage has yet to judge.
      {"a backlog at half the cap lets the audio go",
       {{S::attach}, {S::write, 31200}, {S::drain}, {S::write, 800}, {S::drain, 0, 0}}},
      {"judging an older generation counts for nothing",
       {{S::attach}, {S::write, 800}, {S::stale_judged, 100}, {S::drain}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    RingOptions o = options();
    o.clock = clock.fn();
    AudioRingBuffer ring(o);
    // Moves the ring to generation 1, so that the stale step's `generation() - 1` names generation
    // 0, one that really existed.
    ring.reset();
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case S::attach:
          ring.attach_vad_gate();
          break;
        case S::detach:
          ring.detach_vad_gate();
          break;
        case S::write:
          // Each write restarts the ramp at 0, which does no harm because these cases check
          // positions and not samples.
          ring.write(ramp(step.value));
          break;
        case S::judged:
          ring.note_vad_judged(step.value, ring.generation());
          break;
        case S::stale_judged:
          ring.note_vad_judged(step.value, ring.generation() - 1);
          break;
        case S::flush:
          ring.request_stt_tail_flush();
          break;
        case S::stall:
          // Only the injected clock moves; no real time passes, and the ring sees the change when
          // it next reads the clock.
          clock.now += static_cast<double>(step.value);
          break;
        case S::drain: {
          const std::optional<SourceChunk> chunk = ring.drain_stt_if_current(ring.generation());
          // Must be an ASSERT: once it holds, a present chunk implies a present `step.at`, so the
          // dereference below is valid.
          ASSERT_EQ(chunk.has_value(), step.at.has_value());
          if (chunk) {
            EXPECT_EQ(chunk->position.start_ms, *step.at);
          }
          break;
        }
      }
    }
  }
}

TEST(AudioRingBuffer, EmptyWritesChangeNothing) {
  FakeClock clock;
  RingOptions o = options();
  o.clock = clock.fn();
  AudioRingBuffer ring(o);
  ring.arm_capture_live(100.0);
  ring.write({});
  EXPECT_EQ(ring.capture_live_ms(), std::nullopt);  // never marks capture live
  EXPECT_EQ(ring.stt_backlog_samples(), 0);
  EXPECT_EQ(ring.drain_vad_stamped(), std::nullopt);
  // 700 samples are less than a chunk, so only a flush can let them out. If the empty write that
  // follows cancelled the flush, the drain would return nothing.
  ring.write(ramp(700));
  ring.request_stt_tail_flush();
  ring.write({});
  const std::optional<SourceChunk> tail = ring.drain_stt_if_current(0);  // the flush still holds
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->pcm, ramp(700));
}

TEST(AudioRingBuffer, TheBacklogCapMovesTheRecognitionClockAndCountsDroppedMilliseconds) {
  struct Case {
    std::int64_t dropped, dropped_ms;
  };
  // The millisecond count rounds down: 100 samples are 6.25 ms and count as 6, and a single sample
  // counts as 0.
  for (const Case& c : std::vector<Case>{{512, 32}, {100, 6}, {1, 0}}) {
    base::log::Capture capture;
    AudioRingBuffer ring(options(800, 16000, 0.5));  // 8000 samples
    ring.write(ramp(8000));
    // The ring is exactly full, so this write pushes out as many of the oldest samples as it
    // brings.
    ring.write(ramp(c.dropped, 8000));
    EXPECT_EQ(ring.stt_dropped_ms_total(), c.dropped_ms);
    EXPECT_EQ(ring.stt_backlog_samples(), 8000);
    const std::optional<SourceChunk> chunk = ring.drain_stt_if_current(0);
    ASSERT_TRUE(chunk);
    // The oldest audio was dropped, so the first chunk starts `dropped` samples into the stream
    // and its position moves with it. Without that move, later positions would drift from capture
    // time.
    EXPECT_EQ(chunk->pcm, ramp(800, c.dropped));
    EXPECT_EQ(chunk->position.start_ms, capture_samples_to_ms(c.dropped));
    EXPECT_EQ(ring.drain_vad_stamped()->position.start_ms, 0);  // the voice-activity side keeps its audio
    EXPECT_EQ(capture.messages("corvane.audio.ring_buffer"),
              std::vector<std::string>{"STT backlog trimmed samples=" + std::to_string(c.dropped) +
                                       " dropped_ms=" + std::to_string(c.dropped_ms) + " (kept newest 0.5s)"});
  }
}

TEST(AudioRingBuffer, AtTheCapEveryWriteDropsWhatItBrings) {
  base::log::Capture capture;
  AudioRingBuffer ring(options(800, 16000, 0.5));
  ring.write(ramp(8000));
  for (int i = 0; i < 3; ++i) ring.write(ramp(512));
  // Three writes of 512 samples are 1536 samples, or 96 ms.
  EXPECT_EQ(ring.stt_dropped_ms_total(), 96);
  ring.reset();
  // The dropped total belongs to a generation and starts again at zero with the next one.
  EXPECT_EQ(ring.stt_dropped_ms_total(), 0);
}

// An outage trims on every capture write (one per 20 or 32 ms) until the
// reader drains again; each trimming write says what it dropped.
TEST(AudioRingBuffer, EachTrimmingWriteMakesItsLine) {
  base::log::Capture capture;
  AudioRingBuffer ring(options(800, 16000, 0.5));  // 8000 samples, 25 writes
  // 25 writes of 320 samples fill the 8000, so only the 26th and 27th trim, each by 320 samples or
  // 20 ms.
  for (int i = 0; i < 27; ++i) ring.write(ramp(320));
  while (ring.drain_stt_if_current(0)) {
  }
  // The drains above made room, so this write trims nothing and adds no third line.
  ring.write(ramp(320));
  const std::string line = "STT backlog trimmed samples=320 dropped_ms=20 (kept newest 0.5s)";
  EXPECT_EQ(capture.messages("corvane.audio.ring_buffer"), (std::vector<std::string>{line, line}));
}

TEST(AudioRingBuffer, BacklogFigures) {
  AudioRingBuffer ring(options(800, 16000, 30.0));
  ring.write(ramp(24000));
  EXPECT_EQ(ring.stt_backlog_samples(), 24000);
  EXPECT_DOUBLE_EQ(ring.stt_backlog_seconds(), 1.5);
}

// ---- generations --------------------------------------------------------------

TEST(AudioRingBuffer, AResetStartsAGenerationAtZeroAndWakesTheRecognitionReaders) {
  asio::io_context loop;
  AudioRingBuffer ring(options());
  ring.bind_loop(loop);
  // 100 samples complete no chunk on either side, so this write posts nothing and the one handler
  // counted below comes from reset().
  ring.write(ramp(100));
  ring.reset();
  EXPECT_EQ(ring.generation(), 1);
  EXPECT_EQ(loop.poll(), 1u);  // the recognition wake-up
  ring.write(ramp(512));
  // The clock restarts at 0 under the new generation number, and the 100 samples from before the
  // reset do not shift it.
  EXPECT_EQ(ring.drain_vad_stamped()->position, (CapturePosition{0, 1}));
}

TEST(AudioRingBuffer, AnOldReaderDrainsItsKeptTailAcrossAResetAndNeverALaterWrite) {
  asio::io_context loop;
  AudioRingBuffer ring(options());
  ring.bind_loop(loop);
  // The reader is tied to generation 0, the one current when it was opened.
  const SttChunkReader old_reader = ring.open_stt_reader();
  ring.write(ramp(1300));  // one whole chunk and a 500-sample remainder
  ring.request_stt_tail_flush();
  ring.reset();                // the next session starts before the old client drained
  // Offset 5000 lies well outside the old session's samples 0 to 1299, so audio leaking between
  // the generations would show in the comparisons.
  ring.write(ramp(900, 5000));  // the new session's audio
  EXPECT_EQ(old_reader.backlog_samples(), 1300);
  const SttChunkReader new_reader = ring.open_stt_reader();
  EXPECT_EQ(new_reader.backlog_samples(), 900);

  std::vector<SttChunk> old_chunks;
  Spawned old_done;
  spawn(loop, [&] { return collect(old_reader, old_chunks); }, old_done);
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return old_done.done; }));
  ASSERT_FALSE(old_done.error);
  // The whole chunk and the 500-sample remainder, with no empty chunk after them.
  ASSERT_EQ(old_chunks.size(), 2u);
  EXPECT_EQ(from_bytes(old_chunks[0].pcm), ramp(800));
  EXPECT_EQ(old_chunks[0].position, (CapturePosition{0, 0}));
  EXPECT_EQ(from_bytes(old_chunks[1].pcm), ramp(500, 800));
  EXPECT_EQ(old_chunks[1].position, (CapturePosition{50, 0}));
  EXPECT_EQ(old_reader.backlog_samples(), 0);
  EXPECT_EQ(new_reader.backlog_samples(), 900);  // untouched by the old reader

  // A reader opened after the reset sees only the new generation's audio.
  const std::optional<SourceChunk> fresh = ring.drain_stt_if_current(new_reader.generation());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->pcm, ramp(800, 5000));
  EXPECT_EQ(fresh->position, (CapturePosition{0, 1}));
}

TEST(AudioRingBuffer, AWaitingReaderEndsWhenSupersededAndASecondResetForgetsTheOlderTail) {
  asio::io_context loop;
  AudioRingBuffer ring(options());
  ring.bind_loop(loop);
  const SttChunkReader reader = ring.open_stt_reader();
  std::vector<SttChunk> chunks;
  Spawned done;
  spawn(loop, [&] { return collect(reader, chunks); }, done);
  // Lets the coroutine reach its wait before anything is written, so the reset has a suspended
  // reader to wake.
  loop.poll();
  EXPECT_FALSE(done.done);  // waiting
  ring.write(ramp(300));   // less than a chunk and no flush: no chunk yet
  ring.reset();
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return done.done; }));
  ASSERT_EQ(chunks.size(), 1u);  // the superseded remainder left flushed
  EXPECT_EQ(from_bytes(chunks[0].pcm), ramp(300));

  const SttChunkReader second = ring.open_stt_reader();
  ring.write(ramp(200));
  ring.reset();
  // The first reset keeps the 200 samples as the superseded generation's tail. The second
  // supersedes a newer generation, and the ring then gives up the older tail even though its
  // reader never drained it.
  ring.reset();
  EXPECT_EQ(second.backlog_samples(), 0);
  EXPECT_EQ(ring.drain_stt_if_current(second.generation()), std::nullopt);
}

TEST(AudioRingBuffer, TwoSequencesOverOneReaderYieldEachChunkOnce) {
  asio::io_context loop;
  AudioRingBuffer ring(options());
  ring.bind_loop(loop);
  const SttChunkReader reader = ring.open_stt_reader();
  std::vector<SttChunk> a, b;
  Spawned da, db;
  spawn(loop, [&] { return collect(reader, a); }, da);
  spawn(loop, [&] { return collect(reader, b); }, db);
  // Both sequences must be waiting before the first write, so that they compete for each chunk
  // from the start.
  loop.poll();
  for (int i = 0; i < 10; ++i) {
    ring.write(ramp(800, 800 * i));
    loop.poll();
  }
  ring.reset();
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return da.done && db.done; }));
  std::vector<std::int64_t> starts;
  for (const auto* side : {&a, &b}) {
    for (const SttChunk& c : *side) {
      starts.push_back(c.position.start_ms);
      // Position times 16 gives back the sample offset exactly, because each start is a multiple
      // of 50 ms: 150 ms is sample 2400.
      EXPECT_EQ(from_bytes(c.pcm), ramp(800, c.position.start_ms * 16));
    }
  }
  // Which sequence gets which chunk is not fixed, so the starts are merged and sorted; a chunk
  // delivered twice or missed would change the list.
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 50, 100, 150, 200, 250, 300, 350, 400, 450}));
}

// ---- the wire rate ------------------------------------------------------------

TEST(AudioRingBuffer, AtAnotherWireRateEachChunkIsConvertedOnItsOwn) {
  struct Case {
    std::int64_t wire_hz;
    std::int64_t full_chunk_samples;
  };
  // 16000 to 22050 Hz is a ratio of 441/320, so 800 samples become 1102.5, rounded up to 1103.
  for (const Case& c : std::vector<Case>{{48000, 2400}, {8000, 400}, {22050, 1103}}) {
    SCOPED_TRACE(c.wire_hz);
    asio::io_context loop;
    AudioRingBuffer ring(options(800, c.wire_hz));
    ring.bind_loop(loop);
    const SttChunkReader reader = ring.open_stt_reader();
    std::vector<SttChunk> chunks;
    Spawned done;
    spawn(loop, [&] { return collect(reader, chunks); }, done);
    // The loop has not run yet, so all 16400 samples queue up first; that is about 1 s, well below
    // the 4 s cap, and nothing is trimmed.
    for (int i = 0; i < 20; ++i) ring.write(ramp(800, 800 * i));
    ring.write(ramp(400, 16000));
    ring.request_stt_tail_flush();
    const ResampleFactors f = compute_resample_factors(16000, c.wire_hz);
    // Ceiling division, matching a conversion that rounds each chunk's length up.
    const auto converted = [&f](std::int64_t n) { return (n * f.up + f.down - 1) / f.down; };
    // Rounding per chunk makes the total tell the two approaches apart: at 22050 Hz it is 20 *
    // 1103 + 552 = 22612, while converting the audio as one stream would give 22602.
    const std::int64_t expected = 20 * converted(800) + converted(400);
    const auto received = [&] {
      std::int64_t n = 0;
      for (const SttChunk& chunk : chunks) n += static_cast<std::int64_t>(chunk.pcm.size() / 2);
      return n;
    };
    // The flush alone lets the tail out.
    ASSERT_TRUE(test::run_loop_until(loop, [&] { return received() == expected; }));
    // The flush releases the tail but does not end the sequence; the reset does, and collect() can
    // then return.
    ring.reset();
    ASSERT_TRUE(test::run_loop_until(loop, [&] { return done.done; }));
    ASSERT_EQ(chunks.size(), 21u);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].position.start_ms, static_cast<std::int64_t>(i) * 50);
      // Every chunk, the first included, is converted on its own.
      const auto samples = static_cast<std::int64_t>(chunks[i].pcm.size() / 2);
      EXPECT_EQ(samples, i + 1 < chunks.size() ? c.full_chunk_samples : converted(400)) << i;
    }
  }
}

// ---- capture-live gate ----------------------------------------------------------

TEST(AudioRingBuffer, CaptureLiveTimesTheFirstWriteAfterArming) {
  base::log::Capture capture;
  FakeClock clock;
  RingOptions o = options();
  o.clock = clock.fn();
  AudioRingBuffer ring(o);
  ring.arm_capture_live(100.0);
  clock.now = 100.0427;  // 42.7 ms, rounded down
  const std::vector<std::int16_t> chunk(10, 1);
  ring.write(chunk);
  clock.now = 100.5;
  ring.write(chunk);  // only the first write counts
  // A zero time-out is enough because the value was already measured at the first write.
  EXPECT_EQ(ring.await_capture_live(0.0), 42);
  EXPECT_EQ(capture.messages("corvane.audio.ring_buffer"),
            std::vector<std::string>{"capture_live first_ring_write_ms=42 (session_start\u2192audio entering ring "
                                     "for STT backlog; not overlay/Starting UI)"});
}

TEST(AudioRingBuffer, ArmingWithAT0InThePastMeasuresFromIt) {
  FakeClock clock;
  RingOptions o = options();
  o.clock = clock.fn();
  AudioRingBuffer ring(o);
  // The start lies 0.25 s before the clock's present time, so the write measures 250 ms although
  // the clock never moves.
  ring.arm_capture_live(clock.now - 0.25);
  ring.write(ramp(10));
  EXPECT_EQ(ring.capture_live_ms(), 250);
}

TEST(AudioRingBuffer, AudioAlreadyBufferedMakesCaptureLiveAtOnceAndReArmingClearsTheOldValue) {
  base::log::Capture capture;
  FakeClock clock;
  RingOptions o = options();
  o.clock = clock.fn();
  AudioRingBuffer ring(o);
  // Five zero samples are enough: what counts is that audio is in the ring, not whether it is
  // silent.
  ring.write(std::vector<std::int16_t>(5, 0));
  clock.now = 100.003;
  ring.arm_capture_live(100.0);
  // The value is the time from the given start to the arming, since no further write is needed.
  EXPECT_EQ(ring.await_capture_live(1.0), 3);
  EXPECT_EQ(capture.messages("corvane.audio.ring_buffer"),
            std::vector<std::string>{
                "capture_live already_buffered_ms=3 (warm/prime hold \u2014 PCM already in ring for STT backlog)"});
  // Without a flush, five samples are too few to drain, so the flush below is needed to empty the
  // recognition side.
  ASSERT_TRUE(ring.drain_stt_if_current(0) == std::nullopt);
  ring.request_stt_tail_flush();
  ASSERT_TRUE(ring.drain_stt_if_current(0));  // the recognition side is empty again
  // The voice-activity side still holds its five samples, so this shows that the recognition
  // backlog alone decides what counts as already buffered.
  ring.arm_capture_live(100.0);
  EXPECT_EQ(ring.capture_live_ms(), std::nullopt);  // waits for the next write
  clock.now = 100.0205;
  ring.write(ramp(1));
  EXPECT_EQ(ring.capture_live_ms(), 20);
}

TEST(AudioRingBuffer, ATimeOutDisarmsTheWatchAndWarns) {
  base::log::Capture capture;
  AudioRingBuffer ring(options());
  ring.arm_capture_live();
  EXPECT_EQ(ring.await_capture_live(0.0), std::nullopt);
  ring.write(std::vector<std::int16_t>(5, 0));  // too late: the watch is off
  // The late write is still accepted; it just no longer produces a measurement.
  EXPECT_EQ(ring.capture_live_ms(), std::nullopt);
  ASSERT_FALSE(capture.messages().empty());
  EXPECT_EQ(capture.messages("corvane.audio.ring_buffer")[0],
            "capture_live timeout after 0ms \u2014 no ring write yet (mic may be silent/open-failed; pipeline will "
            "still start)");
}

// A waiter that resets (or resets and new arms) catch in its wait waits on:
// for the measurement of the arm it ends up with, or to its time-out and
// warning. The resets run over and over while the waiter waits.
TEST(AudioRingBuffer, AResetDuringTheWaitLeavesTheWaiterWaiting) {
  const std::string warning =
      "capture_live timeout after 200ms \u2014 no ring write yet (mic may be silent/open-failed; pipeline will still "
      "start)";
  struct Case {
    const char* name;
    bool rearm_and_write;
    std::optional<std::int64_t> expected;
  };
  for (const Case& c : {Case{"resets only", false, std::nullopt}, Case{"resets and arms, then a write", true, 7}}) {
    SCOPED_TRACE(c.name);
    base::log::Capture capture;
    FakeClock clock;
    RingOptions o = options();
    o.clock = clock.fn();
    AudioRingBuffer ring(o);
    ring.arm_capture_live(100.0);
    std::atomic<bool> done{false};
    // A plain variable is enough: the waiter writes it, and the test reads it only after join().
    std::optional<std::int64_t> result;
    std::thread waiter([&] {
      // The fake clock stands still in the resets-only case and the wait must still expire, so the
      // time-out runs on real time. It is short where expiry is expected and long where a write
      // should end the wait.
      result = ring.await_capture_live(c.rearm_and_write ? 20.0 : 0.2);
      done = true;
    });
    if (c.rearm_and_write) {
      for (int i = 0; i < 2000 && !done; ++i) {
        ring.reset();
        ring.arm_capture_live(100.0);
      }
      clock.now = 100.007;
      // The last pass of the loop left the ring armed at 100.0, so this write measures 7 ms for
      // the arm then in force.
      ring.write(ramp(10));
    } else {
      // Bounds the reset loop in real time, so it cannot spin for ever if the waiter's time-out
      // never comes.
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done && std::chrono::steady_clock::now() < bound) {
        ring.reset();
        std::this_thread::yield();
      }
    }
    waiter.join();
    EXPECT_EQ(result, c.expected);
    const auto lines = capture.messages("corvane.audio.ring_buffer");
    // Exactly one warning is expected however many resets hit the wait; an interrupted wait must
    // not warn each time it resumes.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), c.rearm_and_write ? 0 : 1);
  }
}

// ---- both readers over a real loop ---------------------------------------------

TEST(AudioRingBuffer, AProducerThreadFeedsBothReadersEverySampleOnceInOrder) {
  constexpr std::int64_t kBlock = 160;  // 10 ms
  constexpr int kBlocks = 300;          // 3 s
  // 48000 samples are sixty recognition chunks exactly, but 93 voice-activity chunks with 384
  // samples left over.
  constexpr std::int64_t kTotal = kBlock * kBlocks;
  asio::io_context loop;
  // The 30 s cap is far above the 3 s written, so a slow reader cannot cause trimming and break
  // the comparison.
  AudioRingBuffer ring(options(800, 16000, 30.0));
  ring.bind_loop(loop);
  const SttChunkReader reader = ring.open_stt_reader();

  std::vector<std::int16_t> vad_samples, stt_samples;
  std::vector<CapturePosition> vad_positions, stt_positions;
  std::mutex taken_mutex;
  std::condition_variable taken_cv;
  // The producer reads this count under the mutex because `vad_samples` itself belongs to the
  // thread running the loop.
  std::int64_t vad_taken = 0;
  Spawned vad_done, stt_done;
  spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        VadChunkStream stream = ring.iter_vad_chunks_stamped();
        // Stops at the last whole chunk, sample 47616; waiting for the 384 left over would never
        // finish.
        while (static_cast<std::int64_t>(vad_samples.size()) < kTotal / 512 * 512) {
          VadChunk chunk = co_await stream.next();
          vad_positions.push_back(chunk.position);
          vad_samples.insert(vad_samples.end(), chunk.pcm.begin(), chunk.pcm.end());
          {
            std::lock_guard lock(taken_mutex);
            vad_taken = static_cast<std::int64_t>(vad_samples.size());
          }
          taken_cv.notify_all();
        }
      },
      vad_done);
  spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        SttChunkStream stream = reader.stamped();
        while (static_cast<std::int64_t>(stt_samples.size()) < kTotal) {
          std::optional<SttChunk> chunk = co_await stream.next();
          if (!chunk) break;
          stt_positions.push_back(chunk->position);
          const std::vector<std::int16_t> pcm = from_bytes(chunk->pcm);
          stt_samples.insert(stt_samples.end(), pcm.begin(), pcm.end());
        }
      },
      stt_done);

  // The first half in step with the voice-activity reader, so that both
  // readers go back to waiting between writes; the second half at full speed.
  std::thread producer([&] {
    for (int i = 0; i < kBlocks; ++i) {
      ring.write(ramp(kBlock, kBlock * i));
      if (i < kBlocks / 2) {
        // Whole voice-activity chunks available so far: after four blocks, 640 samples round down
        // to 512.
        const std::int64_t drainable = (kBlock * (i + 1)) / 512 * 512;
        std::unique_lock lock(taken_mutex);
        // The wait is bounded, so a stuck reader lets the producer carry on to its end and the
        // failure shows in the checks below.
        taken_cv.wait_for(lock, std::chrono::seconds(5), [&] { return vad_taken >= drainable; });
      }
    }
    ring.request_stt_tail_flush();
  });
  const bool finished = test::run_loop_until(loop, [&] { return vad_done.done && stt_done.done; },
                                             std::chrono::seconds(20));
  // Joined before the first ASSERT, because an early return would destroy a joinable std::thread
  // and terminate the process.
  producer.join();
  ASSERT_TRUE(finished);
  ASSERT_FALSE(vad_done.error);
  ASSERT_FALSE(stt_done.error);
  EXPECT_EQ(vad_samples, ramp(kTotal / 512 * 512));
  EXPECT_EQ(stt_samples, ramp(kTotal));
  for (std::size_t i = 0; i < vad_positions.size(); ++i) {
    ASSERT_EQ(vad_positions[i], (CapturePosition{static_cast<std::int64_t>(i) * 32, 0}));
  }
  std::int64_t at = 0;
  for (const CapturePosition& p : stt_positions) {
    ASSERT_EQ(p.start_ms, capture_samples_to_ms(at));
    // A fixed step works because the total divides evenly into 800-sample chunks, so no short
    // chunk appears.
    at += 800;
  }
}

}  // namespace
}  // namespace corvane::audio
