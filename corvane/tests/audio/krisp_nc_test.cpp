// The noise canceller's framing, tail flush, failure pass-through and
// per-source state over the scripted kit, and its effect on synthetic
// speech in noise over the system's kit.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <random>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/krisp_nc.h"
#include "platform/noise_suppression/fake_noise_suppression.h"
#include "platform/tests/fakes/fake_environment.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane::audio {
namespace {

namespace ns = platform::noise_suppression;

// The sample rate keeps its default of 16000, so 20 ms means 320 samples and 10 ms means 160 in
// the tests below.
KrispSettings settings_ms(std::int64_t frame_duration_ms) {
  KrispSettings settings;
  settings.model_path = "/models/test.kef";
  settings.frame_duration_ms = frame_duration_ms;
  return settings;
}

// 1, 2, 3, ... so that every sample tells where it came from.
std::vector<std::int16_t> ramp(std::size_t samples, std::int16_t first = 1) {
  // The values must stay within 16 bits, so first plus samples must not pass 32768.
  std::vector<std::int16_t> out(samples);
  std::iota(out.begin(), out.end(), first);
  return out;
}

// The result expected from the fake kit for a frame that succeeds. Integer division drops the
// fraction, so 7 becomes 3, and a halved frame can be told from one passed through raw.
std::vector<std::int16_t> halved(std::vector<std::int16_t> samples) {
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(s / 2);
  return samples;
}

// GoogleTest builds a new fixture for each test, so scripted failures and init counts start
// afresh. Within one test, every make() shares the same kit, which the global init tests rely on.
class KrispNCOverFake : public testing::Test {
 protected:
  std::unique_ptr<KrispNC> make(std::int64_t frame_duration_ms = 20) {
    return std::make_unique<KrispNC>(settings_ms(frame_duration_ms), kit_, env_);
  }
  std::shared_ptr<ns::FakeKit> kit_ = std::make_shared<ns::FakeKit>();
  platform::env::FakeEnvironment env_;
};

TEST_F(KrispNCOverFake, ChunksAreCutIntoWholeFramesAndTheRestWaits) {
  struct Step {
    std::size_t chunk;
    std::size_t out;
    std::int64_t frames_after;
  };
  // 20 ms frames of 320 samples.
  const std::vector<std::vector<Step>> scripts = {
      {{100, 0, 0}, {250, 320, 1}},  // 30 held after the second chunk
      {{800, 640, 2}},               // 160 held
      {{0, 0, 0}, {320, 320, 1}, {319, 0, 1}, {1, 320, 2}},
  };
  for (const auto& script : scripts) {
    // A new canceller for each script keeps samples held at the end of one from shifting the
    // frames of the next.
    auto nc = make();
    std::vector<std::int16_t> fed, cleaned;
    for (const Step& step : script) {
      // The ramp carries on from the last sample fed, so the joined chunks read 1, 2, 3 and so on,
      // and a lost, repeated or swapped sample shows in the comparison below.
      const std::vector<std::int16_t> chunk = ramp(step.chunk, static_cast<std::int16_t>(fed.size() + 1));
      fed.insert(fed.end(), chunk.begin(), chunk.end());
      const std::vector<std::int16_t> out = nc->process(chunk);
      EXPECT_EQ(out.size(), step.out) << "chunk of " << step.chunk;
      cleaned.insert(cleaned.end(), out.begin(), out.end());
      EXPECT_EQ(nc->stats()["frames_processed"], step.frames_after);
    }
    // In order, each sample cleaned once.
    fed.resize(cleaned.size());
    // The input was cut to the length of the output because the held rest has not been cleaned
    // yet. That rest is also absent from processed_samples().
    EXPECT_EQ(cleaned, halved(fed));
    EXPECT_EQ(nc->processed_samples(), static_cast<std::int64_t>(cleaned.size()));
  }
}

TEST_F(KrispNCOverFake, FlushPadsTheHeldTailToOneFrameAndLeavesTheFiguresAlone) {
  auto nc = make();
  EXPECT_TRUE(nc->flush().empty());
  nc->process(ramp(350));  // one frame, 30 held
  const base::Json before = nc->stats();
  const std::vector<std::int16_t> tail = nc->flush();
  ASSERT_EQ(tail.size(), 320u);
  // Samples 321 to 350 were held. Flushing cleans them and fills the frame with 290 zeros.
  std::vector<std::int16_t> expected = halved(ramp(30, 321));
  expected.resize(320, 0);
  EXPECT_EQ(tail, expected);
  // The flushed frame goes out to the caller but is not counted, so the figures describe whole
  // frames of real audio only.
  EXPECT_EQ(nc->stats(), before);
  EXPECT_TRUE(nc->flush().empty());
  // If the 30 old samples were still held, these 319 would make 349 and release a frame.
  EXPECT_EQ(nc->process(ramp(319)).size(), 0u);  // nothing of the old tail is left
}

TEST_F(KrispNCOverFake, AFailingFramePassesThroughAndTheCallKeepsItsOtherFrames) {
  auto nc = make(10);  // 160-sample frames
  // The numbering runs on across process() calls: the first call below uses up 1 to 5, so 6 and 9
  // are the first and last whole frames of the second.
  kit_->fail_frame_calls({6, 9});  // the kit's 6th and 9th frame calls
  base::log::Capture capture;
  const std::vector<std::int16_t> first = nc->process(ramp(5 * 160));  // frames 1-5
  EXPECT_EQ(first, halved(ramp(5 * 160)));
  const std::vector<std::int16_t> chunk = ramp(4 * 160 + 7, 1000);  // frames 6-9, 7 held
  const std::vector<std::int16_t> out = nc->process(chunk);
  ASSERT_EQ(out.size(), 4u * 160);
  for (std::size_t frame = 0; frame < 4; ++frame) {
    const auto at = static_cast<std::ptrdiff_t>(frame * 160);
    const std::vector<std::int16_t> raw(chunk.begin() + at, chunk.begin() + at + 160);
    const std::vector<std::int16_t> got(out.begin() + at, out.begin() + at + 160);
    const bool failing = frame == 0 || frame == 3;
    EXPECT_EQ(got, failing ? raw : halved(raw)) << "frame " << frame + 6;
  }
  const base::Json stats = nc->stats();
  EXPECT_EQ(stats["frame_errors"], 2);
  // Nine frames went in and two failed, so seven count as processed, whereas processed_samples()
  // below also includes the raw frames and reaches 1440.
  EXPECT_EQ(stats["frames_processed"], 7);
  EXPECT_EQ(nc->processed_samples(), 9 * 160);
  std::size_t error_lines = 0;
  for (const base::log::Record& record : capture.records()) {
    if (record.logger == "corvane.krisp_nc" && record.level == base::log::Level::error) ++error_lines;
  }
  // Two failures produce a single error line, so a kit that keeps failing does not write one for
  // each frame.
  EXPECT_EQ(error_lines, 1u);
  EXPECT_EQ(nc->flush().size(), 160u);  // the 7 held samples survived the failures
}

TEST_F(KrispNCOverFake, CaptureAndPhoneAudioKeepTheirOwnFrames) {
  auto nc = make();
  ASSERT_EQ(kit_->created().size(), 2u);  // one kit session per source
  // Neither chunk fills a frame alone, but a shared buffer would hold 450 samples after the second
  // call and release one. The distinct value ranges also show which source each output sample came
  // from.
  const std::vector<std::int16_t> capture = ramp(200, 1);
  const std::vector<std::int16_t> phone = ramp(250, 5000);
  EXPECT_TRUE(nc->process(capture).empty());
  EXPECT_TRUE(nc->process_source(NoiseSource::phone, phone).empty());
  const std::vector<std::int16_t> phone_out = nc->process_source(NoiseSource::phone, ramp(70, 5250));
  EXPECT_EQ(phone_out, halved(ramp(320, 5000)));
  const std::vector<std::int16_t> capture_out = nc->process(ramp(120, 201));
  EXPECT_EQ(capture_out, halved(ramp(320, 1)));
  // Leaves ten capture samples waiting, so that the reset has something to drop.
  nc->process(ramp(10));
  nc->reset();
  EXPECT_TRUE(nc->flush(NoiseSource::capture).empty());
  EXPECT_TRUE(nc->flush(NoiseSource::phone).empty());
}

TEST_F(KrispNCOverFake, StatsAfterResetAndOverSilentFrames) {
  auto nc = make();
  // Three frames give the figures something to clear, and 40 non-zero samples stay held. If the
  // reset kept those, the first silent frame below would not be all zero and the streak would end
  // at 4.
  nc->process(ramp(1000));
  nc->reset();
  const base::Json fresh = nc->stats();
  // Comparing the dumps fixes the set of keys as well as the values, so a figure added to stats()
  // has to be added here.
  EXPECT_EQ(fresh.dump(), base::Json::parse(R"({"sample_rate":16000,"frame_duration_ms":20,"suppression_level":100,
      "frames_processed":0,"processed_minutes":0.0,"avg_input_rms":0.0,"avg_output_rms":0.0,"suppression_ratio":0.0,
      "suppression_db":0.0,"all_zero_frames_total":0,"max_all_zero_streak":0,"process_ms_avg":0.0,
      "process_ms_max":0.0,"frame_errors":0})").dump());
  nc->process(std::vector<std::int16_t>(5 * 320, 0));
  const base::Json silent = nc->stats();
  // Silence has no level ratio to take a logarithm of, so the value is null. Before any frame it
  // is 0.0, as the fresh figures show.
  EXPECT_TRUE(silent["suppression_db"].is_null());
  EXPECT_EQ(silent["suppression_ratio"], 0.0);
  EXPECT_EQ(silent["max_all_zero_streak"], 5);  // a run still going counts
  EXPECT_EQ(silent["all_zero_frames_total"], 5);
}

TEST_F(KrispNCOverFake, ConstructionChecksRateAndDurationAfterTheGlobalInit) {
  struct Case {
    std::int64_t rate;
    std::int64_t frame_ms;
    std::string message;
  };
  const Case cases[] = {
      {22050, 20, "Krisp: unsupported sample rate 22050. Supported: [8000, 16000, 24000, 32000, 44100, 48000]"},
      {16000, 25, "Krisp: unsupported frame duration 25ms. Supported: [10, 15, 20, 30, 32]"},
  };
  for (const Case& c : cases) {
    KrispSettings settings = settings_ms(c.frame_ms);
    settings.sample_rate = c.rate;
    // A try block is used because the message text matters, and EXPECT_THROW would check the type
    // alone.
    try {
      KrispNC nc(settings, kit_, env_);
      ADD_FAILURE() << "constructed at " << c.rate << " Hz, " << c.frame_ms << " ms";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Both constructions failed, yet the init ran: the first performed it before its settings were
  // checked and the second found it done. Checking the settings first would leave 0 here.
  EXPECT_EQ(kit_->global_init_count(), 1);
  make();
  EXPECT_EQ(kit_->global_init_count(), 1);  // once per process and kit
}

// A failed init must not be remembered as done. The first make() fails in the init, the second
// repeats it and fails on the session, and the third succeeds, since each scripted failure is used
// up once. The count of 2 includes the failed attempt.
TEST_F(KrispNCOverFake, AFailedGlobalInitIsTriedAgainAndARefusedSessionFails) {
  kit_->fail_global_init("no licence");
  EXPECT_THROW(make(), ns::KitError);
  kit_->fail_create("model unreadable");
  EXPECT_THROW(make(), ns::KitError);
  EXPECT_EQ(kit_->global_init_count(), 2);
  EXPECT_NO_THROW(make());
}

TEST_F(KrispNCOverFake, SummaryIntervalFromTheEnvironment) {
  const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
      {std::nullopt, 500}, {"abc", 500}, {" 7 ", 7}, {"0", 1}, {"-4", 1}};
  for (const auto& [text, every] : cases) {
    // Replaces the contents in place, so a value set by the previous case cannot leak into this
    // one.
    env_ = platform::env::FakeEnvironment();
    if (text) env_.set("KRISP_LOG_EVERY_N_FRAMES", *text);
    EXPECT_EQ(make()->log_every_n_frames(), every) << text.value_or("unset");
  }
  env_ = platform::env::FakeEnvironment();
  // The default depends on the frame length: 500 frames of 20 ms last 10 s, and 310 frames of 32
  // ms last 9.92 s.
  EXPECT_EQ(make(32)->log_every_n_frames(), 310);
}

TEST_F(KrispNCOverFake, ClosedCancellerRefusesAudioButStillReports) {
  auto nc = make();
  base::log::Capture capture;
  nc->close();
  // Closing twice is allowed, and the count at the end shows that the second call logs no further
  // summary.
  nc->close();
  EXPECT_THROW(nc->process(ramp(10)), std::logic_error);
  EXPECT_THROW(nc->flush(), std::logic_error);
  EXPECT_EQ(nc->stats()["frames_processed"], 0);
  std::size_t closing = 0;
  for (const std::string& line : capture.messages("corvane.krisp_nc")) closing += line.starts_with("Krisp NC session closed");
  EXPECT_EQ(closing, 1u);
}

// ---- Model file resolution -----------------------------------------------------

TEST(KrispModelPath, TheBaseFolderIsCanonicalAndRelativeSettingsAreJoinedAsWritten) {
  platform::testing::TempDir dir;
  // The temporary folder may itself lie behind a symbolic link, so its canonical form is needed
  // before comparing with base_dir.
  const std::filesystem::path real = std::filesystem::canonical(dir.path()) / "engine";
  std::filesystem::create_directories(real / "models" / "krisp-viva-tel-v2.kef");  // a folder, not a model
  std::filesystem::create_directories(real.parent_path() / "shared");
  std::ofstream(real.parent_path() / "shared" / "nc.kef") << "x";
  std::filesystem::create_directory_symlink(real, dir.path() / "link");
  // The ".." has to be resolved on disk: the link leads to engine, whereas shortening the text
  // alone would stop at link. The models folder must exist for this to work.
  const std::filesystem::path given = dir.path() / "link" / "models" / "..";
  struct Case {
    std::string raw;
    std::filesystem::path path;
    std::string source;
    bool exists;
  };
  // Blanks around a setting are trimmed, but its "." and ".." parts remain in the joined path. The
  // default model name is a folder here, so both rows that lead to it report that no model exists.
  const Case cases[] = {
      {"", real / "models" / "krisp-viva-tel-v2.kef", "default", false},
      {" ../shared/nc.kef ", real / "../shared/nc.kef", "env_relative", true},
      {"models/./krisp-viva-tel-v2.kef", real / "models/./krisp-viva-tel-v2.kef", "env_relative", false},
  };
  for (const Case& c : cases) {
    const KrispModelResolution r = resolve_krisp_model_path(c.raw, given);
    EXPECT_EQ(r.base_dir, real) << c.raw;
    // Compared as strings because path equality would overlook differences such as a doubled
    // separator.
    EXPECT_EQ(r.path.string(), c.path.string()) << c.raw;
    EXPECT_EQ(r.source, c.source) << c.raw;
    EXPECT_EQ(r.exists, c.exists) << c.raw;
  }
}

// ---- Over the system's kit ---------------------------------------------------

constexpr int kRate = 16000;

// Six seconds: steady noise throughout, a voiced stretch (harmonics of a
// gliding pitch under a syllable envelope) from 2 s to 4 s.
struct Synthetic {
  // Noise and speech are kept apart so that the cleaned output can be measured against the speech
  // alone.
  std::vector<double> noise;
  std::vector<double> speech;
  std::vector<std::int16_t> mixed;
};

Synthetic synthesise() {
  Synthetic s;
  const std::size_t total = 6 * kRate;
  s.noise.resize(total);
  s.speech.assign(total, 0.0);
  // A fixed seed gives the same noise on each run, so the decibel limits are tested against a
  // steady signal.
  std::mt19937 random(7);
  std::normal_distribution<double> gaussian(0.0, 1000.0);  // about -30 dBFS
  for (double& n : s.noise) n = gaussian(random);
  double phase = 0.0;
  for (std::size_t i = 2 * kRate; i < 4 * kRate; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch glides between 110 and 170 Hz three times a second. Adding up the phase step by
    // step keeps the wave continuous while the pitch moves.
    phase += 2.0 * M_PI * (140.0 + 30.0 * std::sin(2.0 * M_PI * 3.0 * t)) / kRate;
    // Four syllables a second, starting from zero at 2 s and back at zero at 4 s, so the speech
    // begins and ends without a click.
    const double envelope = 0.5 - 0.5 * std::cos(2.0 * M_PI * 4.0 * (t - 2.0));
    double voiced = 0.0;
    // The highest harmonic reaches 20 times 170, or 3400 Hz, well under half the sample rate, so
    // nothing folds back.
    for (int h = 1; h <= 20; ++h) voiced += std::sin(h * phase) / h;
    s.speech[i] = 6000.0 * envelope * voiced;
  }
  s.mixed.resize(total);
  // The cast does not clamp. The harmonic sum peaks near 1.85, so speech stays around 11100 and
  // leaves ample room for the noise within 16 bits.
  for (std::size_t i = 0; i < total; ++i) s.mixed[i] = static_cast<std::int16_t>(std::lround(s.noise[i] + s.speech[i]));
  return s;
}

// Covers the samples from from_s up to but not including to_s: 1.0 to 2.0 is 16000 to 31999. The
// span must not be empty, and the vector must reach to_s, as there is no bounds check.
template <class T>
double rms(const std::vector<T>& v, double from_s, double to_s) {
  const auto a = static_cast<std::size_t>(from_s * kRate), b = static_cast<std::size_t>(to_s * kRate);
  double sum = 0.0;
  for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  return std::sqrt(sum / static_cast<double>(b - a));
}

// Takes a ratio of amplitudes, hence the factor 20: one half is about -6 dB, and the -10 dB limit
// below means at most 0.316 of the input level.
double db(double ratio) { return 20.0 * std::log10(ratio); }

class KrispNCOverSystemKit : public testing::TestWithParam<std::int64_t> {};

INSTANTIATE_TEST_SUITE_P(FrameDurations, KrispNCOverSystemKit, testing::Values(10, 15, 20, 32),
                         [](const testing::TestParamInfo<std::int64_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names.
                           return std::to_string(info.param) + "ms";
                         });

TEST_P(KrispNCOverSystemKit, NoiseGoesDownAndSpeechKeepsItsLevel) {
  KrispSettings settings = settings_ms(GetParam());
  settings.model_path = std::filesystem::path(CORVANE_SOURCE_DIR) / "models" / "krisp-viva-tel-v2.kef";
  platform::env::FakeEnvironment env;
  KrispNC nc(settings, ns::system_kit(), env);
  const Synthetic s = synthesise();
  // Fed in 32 ms capture chunks, as a microphone delivers them.
  std::vector<std::int16_t> out;
  // 512 samples is a whole frame only at 32 ms. At 10 ms each chunk is three frames and 32 samples
  // over, so the held rest is exercised too.
  for (std::size_t at = 0; at < s.mixed.size(); at += 512) {
    const std::size_t n = std::min<std::size_t>(512, s.mixed.size() - at);
    const std::vector<std::int16_t> cleaned = nc.process(std::span(s.mixed).subspan(at, n));
    out.insert(out.end(), cleaned.begin(), cleaned.end());
  }
  // Needed at 32 ms, where 96000 samples make 187 frames and a half: the tail is padded to a full
  // frame and the output ends 256 samples longer than the input.
  const std::vector<std::int16_t> tail = nc.flush();
  out.insert(out.end(), tail.begin(), tail.end());
  // Stops the test here if output is short, since rms() would otherwise read past its end.
  ASSERT_GE(out.size(), s.mixed.size());

  // After the suppressor has settled on the noise (first second), and
  // clear of the speech's edges.
  EXPECT_LE(db(rms(out, 1.0, 2.0) / rms(s.mixed, 1.0, 2.0)), -10.0);
  EXPECT_LE(db(rms(out, 4.5, 6.0) / rms(s.mixed, 4.5, 6.0)), -10.0);
  // Measured against the clean speech and not the mix, so both muffled speech and leftover noise
  // count. Three decibels either way is a factor of about 0.71 to 1.41.
  EXPECT_NEAR(db(rms(out, 2.0, 4.0) / rms(s.speech, 2.0, 4.0)), 0.0, 3.0);
  // A failed frame would pass through raw and blur the levels above.
  EXPECT_EQ(nc.stats()["frame_errors"], 0);
}

TEST(KrispNCOverSystemKitModel, AMissingOrForeignModelFailsTheConstruction) {
  platform::testing::TempDir dir;
  std::ofstream(dir.path() / "foreign.kef") << "\x01\x02 binary model\n";
  platform::env::FakeEnvironment env;
  for (const std::filesystem::path& model : {dir.path() / "absent.kef", dir.path() / "foreign.kef"}) {
    // Rate and duration are valid, so the model file is the only thing left to refuse, and it must
    // be refused on construction and not at the first frame.
    KrispSettings settings = settings_ms(20);
    settings.model_path = model;
    EXPECT_THROW(KrispNC(settings, ns::system_kit(), env), ns::KitError) << model;
  }
}

}  // namespace
}  // namespace corvane::audio
