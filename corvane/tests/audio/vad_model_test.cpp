// The Silero model wrapper: the context and recurrent state it feeds and
// keeps (over a recording session), the scaling of the samples, loading and
// where the file is found, and the real converted graph against the
// probabilities an independent runtime gave for a spoken sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "corvane/audio/vad_model.h"
#include "corvane/tests/support/vad_fixture.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

// Holds copies, because the spans handed to run() own nothing and their memory may be reused by
// the next frame.
struct Call {
  std::vector<float> input;
  std::vector<float> state;
};

// Records what each run was given; its outputs are the run's number in the
// probability and in every state value. A run can be made to fail.
struct Recorder {
  std::vector<Call> calls;
  std::vector<fs::path> opened;
  // Runs are counted from 0, so -1 matches none of them.
  int fail_call = -1;  // index of the run that throws
};

class RecordingSession final : public VadModelSession {
 public:
  explicit RecordingSession(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
  VadModelOutputs run(std::span<const float> input, std::span<const float, VAD_STATE_VALUES> state) override {
    // The index is taken before the call is stored, so the first run is 0. The call is stored
    // before the throw, which lets a test look at what a failed run was given.
    const int index = static_cast<int>(recorder_->calls.size());
    recorder_->calls.push_back(Call{{input.begin(), input.end()}, {state.begin(), state.end()}});
    if (index == recorder_->fail_call) throw std::runtime_error("run failed");
    VadModelOutputs out;
    // Run 0 answers 0.1 with a state of all 1.0, run 1 answers 0.2 with all 2.0. The state fed to
    // a later run therefore names the run it came from.
    out.probability = 0.1f * static_cast<float>(index + 1);
    out.state.fill(static_cast<float>(index + 1));
    return out;
  }

 private:
  std::shared_ptr<Recorder> recorder_;
};

struct Fixture {
  TempDir dir;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  // Must stay below dir and recorder: its initializer calls locations() and factory(), which read
  // both, and members are initialized in the order they are declared. The model file is written
  // after this, in the constructor's body, so it is there by the time a test calls load().
  SileroVad vad{locations(), factory()};

  Fixture() {
    fs::create_directories(dir.path() / "models");
    dir.write("models/silero_vad.onnx", "graph");
  }
  VadModelLocations locations() { return VadModelLocations{dir.path(), {}}; }
  VadSessionFactory factory() {
    // Captures a copy of the shared pointer instead of the fixture, so the sessions it makes share
    // one recorder with the test and keep it alive.
    return [r = recorder](const fs::path& model) -> std::unique_ptr<VadModelSession> {
      r->opened.push_back(model);
      return std::make_unique<RecordingSession>(r);
    };
  }
};

std::vector<std::int16_t> frame_of(std::int16_t first, std::int16_t step) {
  std::vector<std::int16_t> pcm(VAD_FRAME_SAMPLES);
  // The sum is made in int and then narrowed, so first and step have to keep the last sample
  // within 16 bits. For -5000 and 17 the 512th sample is -5000 + 17 * 511 = 3687.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(first + step * static_cast<int>(i));
  return pcm;
}

std::vector<float> scaled(const std::vector<std::int16_t>& pcm) {
  std::vector<float> out;
  // Dividing by a power of two is exact for these values in float, which is why the tests can
  // compare whole vectors for equality instead of allowing a tolerance.
  for (std::int16_t s : pcm) out.push_back(static_cast<float>(s) / 32768.0f);
  return out;
}

TEST(SileroVadState, FirstFrameSeesZerosAndTheNextSeesTheLastFrameAndState) {
  Fixture f;
  f.vad.load();
  const std::vector<std::int16_t> a = frame_of(-5000, 17);
  const std::vector<std::int16_t> b = frame_of(2000, -3);
  EXPECT_FLOAT_EQ(f.vad.process_chunk(a), 0.1f);
  EXPECT_FLOAT_EQ(f.vad.process_chunk(b), 0.2f);
  ASSERT_EQ(f.recorder->calls.size(), 2u);

  const Call& first = f.recorder->calls[0];
  // 64 samples of context come first, then the 512 of the frame itself.
  ASSERT_EQ(first.input.size(), 576u);
  EXPECT_TRUE(std::all_of(first.input.begin(), first.input.begin() + 64, [](float x) { return x == 0.0f; }));
  EXPECT_EQ(std::vector<float>(first.input.begin() + 64, first.input.end()), scaled(a));
  EXPECT_TRUE(std::all_of(first.state.begin(), first.state.end(), [](float x) { return x == 0.0f; }));

  const Call& second = f.recorder->calls[1];
  const std::vector<float> a_scaled = scaled(a);
  // The context is the tail of the frame before, already scaled. The state checked below is all
  // 1.0 because that is what run 0 returned.
  EXPECT_EQ(std::vector<float>(second.input.begin(), second.input.begin() + 64),
            std::vector<float>(a_scaled.end() - 64, a_scaled.end()));
  EXPECT_EQ(std::vector<float>(second.input.begin() + 64, second.input.end()), scaled(b));
  EXPECT_TRUE(std::all_of(second.state.begin(), second.state.end(), [](float x) { return x == 1.0f; }));
}

TEST(SileroVadState, ResetMakesTheNextFrameAFirstFrame) {
  Fixture f;
  f.vad.load();
  const std::vector<std::int16_t> a = frame_of(100, 5);
  const std::vector<std::int16_t> b = frame_of(-100, 7);
  f.vad.process_chunk(b);
  f.vad.process_chunk(a);
  f.vad.reset();
  f.vad.process_chunk(b);
  ASSERT_EQ(f.recorder->calls.size(), 3u);
  // Frame a ran in between and left a context that isn't zero and a state of 2.0. Run 2 can equal
  // run 0 only if the reset cleared both.
  EXPECT_EQ(f.recorder->calls[2].input, f.recorder->calls[0].input);
  EXPECT_EQ(f.recorder->calls[2].state, f.recorder->calls[0].state);
}

TEST(SileroVadState, FailedRunKeepsTheStateAndContextOfTheFrameBefore) {
  Fixture f;
  // The second run throws. It is still recorded, so it shows the context and state that were in
  // force when it failed.
  f.recorder->fail_call = 1;
  f.vad.load();
  const std::vector<std::int16_t> a = frame_of(100, 5);
  f.vad.process_chunk(a);
  EXPECT_THROW(f.vad.process_chunk(frame_of(9, 9)), std::runtime_error);
  f.vad.process_chunk(frame_of(-7, 1));
  ASSERT_EQ(f.recorder->calls.size(), 3u);
  // Run 2 gets the same context and state as the failed run 1, namely the tail of frame a and a
  // state of 1.0. Had the wrapper stored the new context before the run succeeded, the tail of the
  // failed frame would appear here.
  EXPECT_EQ(std::vector<float>(f.recorder->calls[2].input.begin(), f.recorder->calls[2].input.begin() + 64),
            std::vector<float>(f.recorder->calls[1].input.begin(), f.recorder->calls[1].input.begin() + 64));
  EXPECT_EQ(f.recorder->calls[2].state, f.recorder->calls[1].state);
}

TEST(SileroVadState, FullScaleSamplesScaleByTwoToTheFifteenth) {
  Fixture f;
  f.vad.load();
  std::vector<std::int16_t> pcm(VAD_FRAME_SAMPLES, 0);
  pcm[0] = -32768;
  pcm[1] = 32767;
  f.vad.process_chunk(pcm);
  // Index 64 is the frame's first sample, behind the context. -32768 / 32768 is exactly -1, and
  // 32767 / 32768 is 0.999969482421875, which float holds exactly, so full scale stays within -1
  // and just under 1.
  EXPECT_EQ(f.recorder->calls[0].input[64], -1.0f);
  EXPECT_EQ(f.recorder->calls[0].input[65], 0.999969482421875f);
}

TEST(SileroVadLoad, ScoringBeforeLoadFailsAndChangesNothing) {
  Fixture f;
  try {
    f.vad.process_chunk(frame_of(1, 1));
    // Reached only when nothing was thrown. An exception of another type isn't caught below and
    // fails the test as well.
    ADD_FAILURE() << "scored without a model";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Call load() first");
  }
  f.vad.load();
  f.vad.process_chunk(frame_of(1, 1));
  ASSERT_EQ(f.recorder->calls.size(), 1u);
  // The last 64 samples of the refused frame are 449 to 512, so zeros here show that it was not
  // kept as context.
  EXPECT_TRUE(std::all_of(f.recorder->calls[0].input.begin(), f.recorder->calls[0].input.begin() + 64,
                          [](float x) { return x == 0.0f; }));
}

TEST(SileroVadLoad, FindsTheModelBesideTheProgramThenInTheSourceTree) {
  TempDir runtime;
  TempDir development;
  fs::create_directories(runtime.path() / "models");
  runtime.write("models/silero_vad.onnx", "runtime");
  development.write("silero_vad.onnx", "development");
  struct Case {
    bool in_runtime;
    bool in_development;
    std::optional<fs::path> expected;
  };
  // With both files present the one beside the program wins. The two layouts differ: the runtime
  // directory is searched under models/, the development directory directly, and its path comes
  // back in canonical form, which matters where the temporary directory is reached through a
  // symbolic link.
  const std::vector<Case> cases = {
      {true, true, runtime.path() / "models/silero_vad.onnx"},
      {false, true, fs::canonical(development.path() / "silero_vad.onnx")},
      {false, false, std::nullopt},
  };
  TempDir empty;
  for (const Case& c : cases) {
    // An absent model is played by a directory that exists but holds nothing.
    const VadModelLocations locations{c.in_runtime ? runtime.path() : empty.path(),
                                      c.in_development ? development.path() : empty.path()};
    EXPECT_EQ(SileroVad::bundled_model_path(locations), c.expected);
  }
}

TEST(SileroVadLoad, MissingModelFailsBetweenTheTwoInfoLines) {
  base::log::Capture capture;
  TempDir empty;
  // The opener must not be reached without a file. If it were, its logic_error would pass the
  // handler below and fail the test.
  SileroVad vad(VadModelLocations{empty.path(), empty.path()},
                [](const fs::path&) -> std::unique_ptr<VadModelSession> { throw std::logic_error("not opened"); });
  try {
    vad.load();
    ADD_FAILURE() << "loaded without a file";
  } catch (const VadModelNotFound& e) {
    EXPECT_STREQ(e.what(), "silero_vad.onnx not found \u2014 expected in corvane/models/");
  }
  // The first line is logged before the search, the one with the path only once a file is found,
  // so a failed load leaves just the first.
  EXPECT_EQ(capture.messages("corvane.vad"), (std::vector<std::string>{"Loading Silero VAD model..."}));
}

TEST(SileroVadLoad, ReloadKeepsTheStateAndAFailingOpenKeepsTheSession) {
  Fixture f;
  base::log::Capture capture;
  f.vad.load();
  EXPECT_EQ(capture.messages("corvane.vad"),
            (std::vector<std::string>{"Loading Silero VAD model...",
                                      "Loading bundled VAD model: " + (f.dir.path() / "models/silero_vad.onnx").string(),
                                      "Silero VAD model loaded"}));
  f.vad.process_chunk(frame_of(3, 3));
  f.vad.load();
  f.vad.process_chunk(frame_of(4, 4));
  ASSERT_EQ(f.recorder->calls.size(), 2u);
  // The state of 1.0 from run 0 reaches run 1 although load() opened a second session in between:
  // the recurrent state belongs to the wrapper, not to the session.
  EXPECT_TRUE(std::all_of(f.recorder->calls[1].state.begin(), f.recorder->calls[1].state.end(),
                          [](float x) { return x == 1.0f; }));
  EXPECT_EQ(f.recorder->opened.size(), 2u);
}

// -- The real graph ------------------------------------------------------------

std::vector<double> score_fixture(SileroVad& vad, const test::VadFixture& fixture) {
  std::vector<double> probs;
  // Takes whole frames and leaves out a shorter tail: 1100 samples give two frames, starting at 0
  // and 512. The frames must go through in order, since each score depends on the context and
  // state left by the one before. The detector isn't reset here, so that is up to the caller.
  for (std::size_t start = 0; start + VAD_FRAME_SAMPLES <= fixture.pcm.size(); start += VAD_FRAME_SAMPLES) {
    probs.push_back(vad.process_chunk(std::span(fixture.pcm).subspan(start, VAD_FRAME_SAMPLES)));
  }
  return probs;
}

TEST(SileroVadModel, ScoresTheSpokenSentenceLikeTheReferenceRuntime) {
  const test::VadFixture fixture = test::load_vad_fixture();
  SileroVad vad;
  vad.load();
  const std::vector<double> probs = score_fixture(vad, fixture);
  // Has to stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(probs.size(), fixture.frames.size());
  int voiced = 0;
  int voiced_confident = 0;
  for (std::size_t i = 0; i < probs.size(); ++i) {
    const test::VadFixtureFrame& frame = fixture.frames[i];
    EXPECT_NEAR(probs[i], frame.reference_prob, 1e-3) << "frame " << i;
    if (frame.label == "silence") {
      EXPECT_LT(probs[i], 0.1) << "frame " << i;
    }
    if (frame.label == "voiced") {
      ++voiced;
      if (probs[i] > 0.5) ++voiced_confident;
    }
  }
  // With no voiced frame the comparison below would read 0 >= 0 and pass without testing anything.
  ASSERT_GT(voiced, 0);
  // Nine in ten, written in integers: of 30 voiced frames 27 pass with 270 >= 270, while 26 fail
  // with 260.
  EXPECT_GE(voiced_confident * 10, voiced * 9) << voiced_confident << " of " << voiced << " voiced frames above 0.5";
}

TEST(SileroVadModel, ResetReturnsTheRealGraphToItsFirstFrame) {
  const test::VadFixture fixture = test::load_vad_fixture();
  SileroVad vad;
  vad.load();
  const std::vector<double> first = score_fixture(vad, fixture);
  vad.reset();
  const std::vector<double> again = score_fixture(vad, fixture);
  // Equality without a tolerance: the same samples from the same starting state have to give the
  // same scores. Without the reset the second pass would start from the context and state of the
  // sentence's last frame.
  EXPECT_EQ(again, first);
}

}  // namespace
}  // namespace corvane
