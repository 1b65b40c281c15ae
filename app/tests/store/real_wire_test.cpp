// The frames of a real run: the engine dictating the short passage through
// the development proxy and a PulseAudio microphone, as the demo client
// received them (the engine's end-to-end test writes them; CTest runs it
// first as this test's fixture and passes the file in PASSAGE_FRAMES_FILE).
// Every frame of a decoded type decodes without a failure or a dropped
// position, and the statistics survive being written and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/store/records/engine_link_records.h"
#include "app/store/records/session_stats_records.h"
#include "app/tests/store/session_stats_keys.h"
#include "base/json.h"

namespace app {
namespace {

using base::Json;

// The engine client parses frames with this depth limit.
constexpr std::size_t kMaxDepth = 64;

// Reads one JSON frame per line. Problems are reported with ADD_FAILURE because the ASSERT macros
// return without a value and can't be used in a function that returns one. The caller gets an
// empty list and the test is already marked as failed.
std::vector<Json> passageFrames() {
  const char* path = std::getenv("PASSAGE_FRAMES_FILE");
  // An empty variable is treated like an unset one.
  if (!path || !*path) {
    ADD_FAILURE() << "PASSAGE_FRAMES_FILE is not set: run this test through ctest, which runs the short passage "
                     "(PassageRunTest in corvane_tests) first";
    return {};
  }
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << path << " is missing: the short passage's run did not write its frames";
    return {};
  }
  std::vector<Json> frames;
  std::string line;
  while (std::getline(in, line)) {
    base::JsonParseError error;
    Json frame = base::parse_json(line, error, kMaxDepth);
    EXPECT_FALSE(frame.is_discarded()) << error.message << ": " << line;
    // A line that doesn't parse has been reported just above and is left out, so the remaining
    // frames are still checked.
    if (!frame.is_discarded()) frames.push_back(std::move(frame));
  }
  return frames;
}

// Labels a frame for failure messages, as in "inject.commit #12"; absent fields show as "?" and
// -1.
std::string where(const Json& frame) {
  return frame.value("type", std::string("?")) + " #" + std::to_string(frame.value("event_id", -1));
}

// Stricter than ok() alone: a record that decoded with a warning also fails. Both checks are
// non-fatal, so the caller's loop goes on to the next frame.
template <class T>
void expectClean(const Decoded<T>& decoded, const Json& frame) {
  EXPECT_TRUE(decoded.ok()) << where(frame) << ": " << (decoded.ok() ? "" : decoded.failure().message());
  EXPECT_FALSE(decoded.warning().has_value()) << where(frame) << ": " << decoded.warning().value_or("");
}

// Each event is decoded in two steps, first the envelope, then its payload by the decoder for its
// type. The types handled are collected, so that the end of the test can tell whether the run
// contained the required ones.
TEST(RealWireTest, EveryFrameOfTheShortPassageDecodes) {
  const std::vector<Json> frames = passageFrames();
  std::set<std::string> decodedTypes;
  int commits = 0;
  int lastEmitSeq = 0;
  for (const Json& frame : frames) {
    // Frames without "v" are command responses and have no event envelope; of these only the
    // session start reply is checked.
    if (!frame.contains("v")) {
      // A command response.
      if (frame.value("type", "") == "session.start.response") {
        // The reply reader returns a variant, and the run must have produced the result
        // alternative.
        EXPECT_TRUE(std::holds_alternative<EngineSessionStartResult>(readSessionStartReply(frame)));
        decodedTypes.insert("session.start.response");
      }
      continue;
    }
    const Decoded<EngineEvent> event = engineEventFromJson(frame);
    // Fatal, because without an envelope there is no type or payload to go on with. The streamed
    // message is evaluated only when the assertion fails, so failure() is never called on a
    // decoded event.
    ASSERT_TRUE(event.ok()) << where(frame) << ": " << event.failure().message();
    const std::string type = toUtf8(event.value()->type);
    const Json& payload = event.value()->payload.get();
    if (type == "inject.commit") {
      const Decoded<InjectCommitEvent> commit = decodeInjectCommit(payload);
      expectClean(commit, frame);
      // expectClean has already recorded the failure; the field checks below need a value.
      if (!commit.ok()) continue;
      ++commits;
      EXPECT_EQ(commit.value()->text, toText(payload.at("text").get<std::string>())) << where(frame);
      // Compared through the same wire decoder, so an unlisted action is expected as its fallback.
      // A missing field goes in as empty text.
      EXPECT_EQ(commit.value()->prefixAction,
                decodeWire<EnginePrefixAction>(payload.value("prefix_action", std::string())))
          << where(frame);
      EXPECT_EQ(commit.value()->emitSeq, payload.at("emit_seq").get<std::int64_t>()) << where(frame);
      // Sequence numbers must rise strictly but may have gaps: 3 then 7 passes, 3 then 3 fails. As
      // the counter starts at 0, the first commit needs at least 1.
      EXPECT_GT(commit.value()->emitSeq, lastEmitSeq) << where(frame);
      lastEmitSeq = static_cast<int>(commit.value()->emitSeq);
    } else if (type == "inject.turn_reconcile") {
      expectClean(decodeTurnReconcile(payload), frame);
    } else if (type == "audio.status") {
      expectClean(decodeAudioStatus(payload), frame);
    } else if (type == "audio.pause") {
      expectClean(decodeAudioPause(payload), frame);
    } else if (type == "pipeline.started" || type == "pipeline.stopped") {
      // This decoder takes the whole event, where the others take only the payload.
      expectClean(decodePipelineLifecycle(event.value()), frame);
    } else if (type == "recording.saved") {
      expectClean(decodeRecordingSaved(payload), frame);
    } else if (type == "recording.uploaded") {
      expectClean(decodeRecordingUploaded(payload), frame);
    } else if (type == "session.auto_stopped") {
      expectClean(decodeSessionAutoStopped(payload), frame);
    } else if (type == "pre_inject.unavailable") {
      expectClean(decodePreInjectUnavailable(payload), frame);
    } else if (type == "session.stats") {
      expectClean(readSessionStats(payload), frame);
    } else {
      // Types without a decoder here are skipped before the insert below, so they never count as
      // decoded.
      continue;
    }
    decodedTypes.insert(type);
  }
  // Without frames the loop checks nothing, so this and the list below keep an empty run from
  // passing.
  EXPECT_GT(commits, 0) << "the passage produced no commits";
  // Only these types are required. Others, such as audio.status, are checked when they occur but
  // may be absent.
  for (const char* expected : {"inject.commit", "audio.pause", "pipeline.started", "pipeline.stopped",
                               "session.stats", "session.start.response"}) {
    EXPECT_TRUE(decodedTypes.contains(expected)) << "no " << expected << " frame in the run";
  }
}

TEST(RealWireTest, ThePassagesStatisticsWriteAndReadBackEqualInTheirKeyOrder) {
  const std::vector<Json> frames = passageFrames();
  const Json* payload = nullptr;
  for (const Json& frame : frames) {
    // The last session.stats frame wins. The pointer refers into frames, so that vector must stay
    // alive and unchanged while it is used.
    if (frame.value("type", "") == "session.stats") payload = &frame.at("payload");
  }
  ASSERT_NE(payload, nullptr) << "the run sent no session.stats";
  const Decoded<SessionStats> stats = readSessionStats(*payload);
  ASSERT_TRUE(stats.ok()) << stats.failure().message();
  // Non-empty fields give the round trip below real content to compare.
  EXPECT_FALSE(stats.value()->rawSttText.empty());
  EXPECT_FALSE(stats.value()->spellcheckAudit.empty());

  const Json written = writeSessionStats(stats.value());
  const Decoded<SessionStats> reread = readSessionStats(written);
  ASSERT_TRUE(reread.ok()) << reread.failure().message();
  // Compares the records, not the JSON, so the written form may differ from the engine's payload
  // as long as it reads back the same.
  EXPECT_EQ(reread.value(), stats.value());

  // The written keys are the known ones, in their order.
  std::size_t next = 0;
  // One forward pass over both lists: next only moves ahead, so known keys may be missing, but
  // none may come late. With the order a, b, c, writing a, c passes; writing c, a runs next off
  // the end while looking for a, and fails.
  for (const auto& [key, value] : written.items()) {
    while (next < test::kSessionStatsKeyOrder.size() && test::kSessionStatsKeyOrder[next] != key) ++next;
    ASSERT_LT(next, test::kSessionStatsKeyOrder.size()) << key << " is out of order or unknown";
  }
}

}  // namespace
}  // namespace app
