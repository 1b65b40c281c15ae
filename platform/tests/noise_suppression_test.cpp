// The noise-suppression kit: its model (settings) file, and the WebRTC
// session's framing of 10 ms blocks under frames of other lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/noise_suppression/noise_suppression.h"
#include "platform/tests/fakes/temp_dir.h"

namespace platform::noise_suppression {
namespace {

// Writes model files and opens sessions on them. GoogleTest builds a new fixture for each test, so
// each gets its own folder, removed with the fixture.
class NoiseSuppressionKit : public ::testing::Test {
 protected:
  std::filesystem::path model(const std::string& text, const std::string& name = "model.kef") {
    const std::filesystem::path path = dir_.path() / name;
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before a session reads it. A second call with the same name replaces the content.
    std::ofstream(path) << text;
    return path;
  }
  std::shared_ptr<Session> session(int frame_ms, const std::filesystem::path& path) {
    SessionConfig config;
    config.input_frame_duration_ms = frame_ms;
    config.model_path = path;
    return system_kit()->create_session(config);
  }
  std::filesystem::path good_model() { return model("format = noise-suppression-settings\nversion = 1\n"); }

  testing::TempDir dir_;
};

TEST_F(NoiseSuppressionKit, ModelFilesThatLoadAndThatDoNot) {
  struct Case {
    std::string text;
    bool loads;
  };
  // The first case shows that comments, blank lines and uneven spacing are accepted. Each later
  // one breaks a single thing, so its refusal has one cause.
  const Case cases[] = {
      {"# comment\n\n  format =  noise-suppression-settings \nversion=1\nhigh_pass_filter = on\n", true},
      {"format = noise-suppression-settings\n", false},             // no version
      {"format = something-else\nversion = 1\n", false},
      {"format = noise-suppression-settings\nversion = 2\n", false},
      {"format = noise-suppression-settings\nversion = 1\nstray line\n", false},
      {"format = noise-suppression-settings\nversion = 1\nhigh_pass_filter = maybe\n", false},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = model(c.text);
    if (c.loads) {
      EXPECT_NO_THROW(session(20, path)) << c.text;
    } else {
      EXPECT_THROW(session(20, path), KitError) << c.text;
    }
  }
  EXPECT_THROW(session(20, dir_.path() / "absent.kef"), KitError);
  // The path exists but is a folder, which must be refused just like the absent file above.
  std::filesystem::create_directories(dir_.path() / "folder.kef");
  EXPECT_THROW(session(20, dir_.path() / "folder.kef"), KitError);
}

TEST_F(NoiseSuppressionKit, RefusesRatesAndDurationsItCannotRun) {
  const std::filesystem::path path = good_model();
  SessionConfig config;
  config.model_path = path;
  for (const int rate : {44100, 24000}) {
    // Both rates change together, so a difference between input and output cannot be the reason
    // for the refusal.
    config.input_sample_rate = config.output_sample_rate = rate;
    EXPECT_THROW(system_kit()->create_session(config), KitError) << rate;
  }
  EXPECT_THROW(session(25, path), KitError);
}

// A tone loud enough that suppression leaves it standing.
std::vector<std::int16_t> tone(std::size_t samples, std::size_t offset) {
  std::vector<std::int16_t> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    // `offset` is the frame's position in the whole run, so frames cut one after another join into
    // one unbroken wave at 16000 samples a second. The peak of 8000 fits well inside 16 bits.
    out[i] = static_cast<std::int16_t>(8000.0 * std::cos(2.0 * M_PI * 440.0 * static_cast<double>(offset + i) / 16000.0));
  }
  return out;
}

// Frames of whole blocks come back as the 10 ms session gives them; other
// lengths come back whole too, the same audio behind a short run of silence.
TEST_F(NoiseSuppressionKit, FramesOfAnyDurationComeBackWholeWithABoundedLatency) {
  struct Case {
    int frame_ms;
    std::size_t latency;  // one block minus the frames' common step with it
  };
  // A block is 160 samples. 15 ms is 240 samples, whose greatest common divisor with 160 is 80, so
  // the latency is 160 - 80 = 80. 32 ms is 512 samples, sharing 32 with 160, which gives 128.
  // Whole blocks share all 160 and give 0.
  const Case cases[] = {{10, 0}, {20, 0}, {30, 0}, {15, 80}, {32, 128}};
  const std::filesystem::path path = good_model();
  // 15360 samples: 96 frames of 10 ms, 64 of 15 ms or 30 of 32 ms, for example.
  constexpr std::size_t kTotal = 16 * 960;  // a whole number of frames of every length
  const auto run = [&](int frame_ms) {
    const std::shared_ptr<Session> s = session(frame_ms, path);
    const std::size_t frame = static_cast<std::size_t>(16 * frame_ms);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < kTotal; at += frame) {
      const std::vector<std::int16_t> cleaned = s->process(tone(frame, at), 100);
      EXPECT_EQ(cleaned.size(), frame) << frame_ms << " ms";
      out.insert(out.end(), cleaned.begin(), cleaned.end());
    }
    // One sample too many is refused. This comes after the loop, so it cannot disturb the output
    // already collected.
    EXPECT_THROW(s->process(tone(frame + 1, 0), 100), KitError);
    return out;
  };
  const std::vector<std::int16_t> reference = run(10);
  // Were the reference all zeros, the comparisons below would pass on silence.
  ASSERT_NE(std::count(reference.begin(), reference.end(), 0), static_cast<std::ptrdiff_t>(reference.size()));
  for (const Case& c : cases) {
    const std::vector<std::int16_t> out = run(c.frame_ms);
    // Must stop the test on a wrong length, since the iterator ranges below rely on it.
    ASSERT_EQ(out.size(), kTotal);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.latency),
                            [](std::int16_t v) { return v == 0; }))
        << c.frame_ms << " ms";
    // Compares the output after the silence with the start of the reference. The last `latency`
    // samples of the reference have not come out yet and are left unchecked.
    EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(c.latency), out.end(), reference.begin()))
        << c.frame_ms << " ms";
  }
}

TEST_F(NoiseSuppressionKit, LevelZeroLeavesTheAudioAsItIs) {
  const std::shared_ptr<Session> s = session(15, good_model());
  for (std::size_t at = 0; at < 10 * 240; at += 240) {
    const std::vector<std::int16_t> frame = tone(240, at);
    // At level 0 even 15 ms frames come back at once and unchanged, without the 80 samples of
    // silence they get at level 100.
    EXPECT_EQ(s->process(frame, 0), frame);
  }
}

TEST(NoiseSuppressionLevels, NamesCarryTheTextsTheLogMapperLooksFor) {
  // The comparison is exact, so a change of spelling or capitals in a level name fails here.
  EXPECT_EQ(level_name(LogLevel::error), "Error");
  EXPECT_EQ(level_name(LogLevel::warn), "Warn");
  EXPECT_EQ(level_name(LogLevel::info), "Info");
  EXPECT_EQ(level_name(LogLevel::trace), "Trace");
}

}  // namespace
}  // namespace platform::noise_suppression
