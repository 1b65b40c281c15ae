// The leveller's timing is fixed at construction from the expected chunk
// length; chunks of another length (10 ms native packets into a leveller
// built for 32 ms device chunks) move each follower by one step all the same.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corvane/audio/agc.h"

namespace corvane::audio {
namespace {

struct ChunkCase {
  const char* name;
  std::size_t built_for;  // the settings' chunk_size
  std::size_t fed;        // samples per chunk handed over
};

constexpr ChunkCase kChunkCases[] = {
    {"BuiltFor32msFed32ms", 512, 512}, {"BuiltFor32msFed10ms", 512, 160}, {"BuiltFor10msFed10ms", 160, 160}};

// A square wave of amplitude `level` (16-bit units): its RMS and peak are
// both level / 32768.
std::vector<std::int16_t> square(std::size_t samples, std::int16_t level) {
  std::vector<std::int16_t> chunk(samples);
  for (std::size_t i = 0; i < samples; ++i) chunk[i] = static_cast<std::int16_t>(i % 2 == 0 ? level : -level);
  return chunk;
}

double chunk_seconds(std::size_t samples) { return static_cast<double>(samples) / 16000.0; }

AgcSettings built_for(std::size_t chunk_size) {
  AgcSettings settings;
  settings.chunk_size = static_cast<std::int64_t>(chunk_size);
  return settings;
}

class AgcAtChunkLength : public testing::TestWithParam<ChunkCase> {};

INSTANTIATE_TEST_SUITE_P(Chunks, AgcAtChunkLength, testing::ValuesIn(kChunkCases),
                         [](const testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

TEST_P(AgcAtChunkLength, QuietSpeechRaisesTheGainOneReleaseStepOfTheBuiltLengthPerChunk) {
  const ChunkCase c = GetParam();
  AGC agc(built_for(c.built_for));
  // About -60 dBFS: the target asks for a gain of about 100, capped at 32.
  const std::vector<std::int16_t> quiet = square(c.fed, 33);
  const double release_alpha = 1.0 - std::exp(-chunk_seconds(c.built_for) / 0.3);
  agc.process(quiet);
  EXPECT_NEAR(agc.current_gain(), 1.0 + 31.0 * release_alpha, 1e-9);
  if (c.built_for == 512) {
    EXPECT_NEAR(agc.current_gain(), 4.136, 5e-4);
  }
  for (int i = 1; i < 30; ++i) agc.process(quiet);
  EXPECT_NEAR(agc.current_gain(), 32.0 - 31.0 * std::pow(1.0 - release_alpha, 30), 1e-6);
}

TEST_P(AgcAtChunkLength, AFullScaleSampleLeavesTheSoftLimiterBelowFullScale) {
  AGC agc;
  std::vector<std::int16_t> chunk(GetParam().fed, 0);
  chunk[0] = -32768;
  chunk[1] = 32767;
  chunk[2] = 1000;
  const std::vector<std::int16_t> out = agc.process(chunk);
  ASSERT_EQ(out.size(), chunk.size());
  EXPECT_EQ(out[0], -31907);  // 0.97378 of full scale
  EXPECT_EQ(out[1], 31907);
  EXPECT_EQ(out[2], 999);     // below the knee, unity gain: one step toward zero
  EXPECT_EQ(out[3], 0);
  EXPECT_DOUBLE_EQ(agc.applied_gain(), 1.0);
}

TEST_P(AgcAtChunkLength, TheGateHoldsForTheChunksNearestThreeHundredMillisecondsOfTheBuiltLength) {
  const ChunkCase c = GetParam();
  // Whole chunks of the built length nearest 300 ms: 9 of 32 ms, 30 of 10 ms.
  const std::size_t hang = static_cast<std::size_t>(std::nearbyint(0.3 / chunk_seconds(c.built_for)));
  AGC agc(built_for(c.built_for));
  agc.process(square(c.fed, 328));  // opens the gate and sets the speech level
  const std::vector<std::int16_t> silence(c.fed, 0);
  double previous = agc.speech_rms();
  // Quiet chunks before the hang-th still count as speech and pull the
  // speech level down; the hang-th closes the gate and leaves it alone.
  for (std::size_t quiet = 1; quiet < hang; ++quiet) {
    agc.process(silence);
    EXPECT_LT(agc.speech_rms(), previous) << "quiet chunk " << quiet;
    previous = agc.speech_rms();
  }
  for (int after = 0; after < 3; ++after) {
    agc.process(silence);
    EXPECT_EQ(agc.speech_rms(), previous) << "chunk " << after << " after the gate closed";
  }
  EXPECT_EQ(agc.noise_rms(), 0.0);
}

// The noise level is the smallest chunk RMS over four completed sub-windows
// of 62 chunks (of any length) and the partial one: quiet chunks leave it
// only once five sub-windows of louder room have gone by.
TEST(Agc, TheNoiseWindowCountsChunksWhateverTheirLength) {
  AGC agc;
  agc.process(square(160, 10));
  const double quiet = agc.noise_rms();
  ASSERT_GT(quiet, 0.0);
  for (int i = 1; i < 4 * 62 + 61; ++i) agc.process(square(160, 20));
  EXPECT_EQ(agc.noise_rms(), quiet);
  for (int i = 0; i < 62; ++i) agc.process(square(160, 20));
  EXPECT_NEAR(agc.noise_rms(), 20.0 / 32768.0, 1e-12);
}

TEST(Agc, EmptyAndSilentChunksMoveNothing) {
  AGC agc;
  EXPECT_TRUE(agc.process({}).empty());
  const std::vector<std::int16_t> silence(320, 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(agc.process(silence), silence);
  EXPECT_EQ(agc.current_gain(), 1.0);
  EXPECT_EQ(agc.speech_rms(), 0.0);
}

TEST(Agc, AChunkPeakCapsTheAppliedGainButNotTheSmoothedOne) {
  AGC agc;
  for (int i = 0; i < 200; ++i) agc.process(square(320, 33));
  ASSERT_GT(agc.current_gain(), 2.0);
  std::vector<std::int16_t> chunk = square(320, 33);
  chunk[5] = 16384;  // peak 0.5
  agc.process(chunk);
  EXPECT_DOUBLE_EQ(agc.applied_gain(), 2.0);
  EXPECT_GT(agc.current_gain(), 2.0);
}

TEST(Agc, PeakCeilingIsClamped) {
  const std::pair<double, double> cases[] = {{1.5, 0.999}, {0.05, 0.1}, {0.89, 0.89}};
  for (const auto& [given, kept] : cases) {
    AgcSettings settings;
    settings.peak_ceiling = given;
    EXPECT_EQ(AGC(settings).peak_ceiling(), kept) << given;
  }
}

// Settings built directly are not validated: a NaN ceiling turns every
// limited sample into NaN, whose conversion back to 16 bits must stay
// defined (silence), not undefined behaviour (the sanitized build checks the
// conversion itself).
TEST(Agc, ANaNInsideTheStageComesOutAsSilenceNotAnUndefinedConversion) {
  AgcSettings settings;
  settings.peak_ceiling = std::nan("");
  AGC agc(settings);
  for (int i = 0; i < 5; ++i) {
    const std::vector<std::int16_t> out = agc.process(square(320, 3000));
    EXPECT_EQ(out, std::vector<std::int16_t>(320, 0)) << i;
  }
}

TEST(SoftLimit, BendsOnlyWhatIsAboveTheKnee) {
  std::vector<float> samples = {1.0f, -1.0f, 0.89f, 0.5f, -0.95f};
  EXPECT_EQ(soft_limit(samples, 0.89f), 3);
  EXPECT_NEAR(samples[0], 0.97378f, 1e-5f);
  EXPECT_NEAR(samples[1], -0.97378f, 1e-5f);
  EXPECT_EQ(samples[2], 0.89f);
  EXPECT_EQ(samples[3], 0.5f);
  EXPECT_LT(samples[4], -0.89f);
  EXPECT_GT(samples[4], -0.95f);
}

TEST(AlphaFromTimeConstant, MatchesTheOnePoleStepOfAChunk) {
  EXPECT_NEAR(alpha_from_time_constant(0.032, 80.0), 0.32968, 1e-5);
  EXPECT_NEAR(alpha_from_time_constant(0.032, 300.0), 0.10117, 1e-5);
  EXPECT_NEAR(alpha_from_time_constant(0.032, 1200.0), 0.026314, 1e-6);
  EXPECT_NEAR(alpha_from_time_constant(0.032, 250.0), 0.12015, 1e-5);
  EXPECT_EQ(alpha_from_time_constant(0.032, 0.0), 1.0);
}

}  // namespace
}  // namespace corvane::audio
