/*
 * Checks the WAV and sidecar formats byte by byte, then the recorder that writes them, first on a
 * real temporary folder and then on an in-memory disk that can stall or fail. A recording runs
 * from start() through write() or write_raw() to stop(), which returns the metadata that the
 * sidecar also holds. Samples pass through a bounded queue to a writer, so most tests read the
 * file only after stop(). When the disk stalls, stop() returns early and closing() tells when the
 * file is complete. Further tests cover the names of files in use, the bounds on what is kept and
 * the repair of interrupted recordings.
 */
#include "corvane/diagnostics/session_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "corvane/diagnostics/wav_format.h"
#include "platform/tests/fakes/fake_environment.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

// Returns an empty string when the file cannot be opened, so a test that needs the file has to
// check for content or size.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes as a little-endian number, from the highest byte down. The bytes 0C 04 00 00
// give 0x040C, which is 1036. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended, and at() throws if the text is too short.
std::uint32_t le32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// Rising samples that wrap around the 16-bit range. From -20000, sample 52767 is 32767 and the
// next one is -32768, so a long ramp covers both ends of the range.
std::vector<std::int16_t> ramp(std::size_t n, std::int16_t from = 0) {
  std::vector<std::int16_t> samples(n);
  for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>(from + static_cast<std::int16_t>(i));
  return samples;
}

// Keeps only the recorder's own lines of exactly this level, so tests can compare the whole list
// and notice an extra warning.
std::vector<std::string> lines_of(const base::log::Capture& capture, base::log::Level level) {
  std::vector<std::string> out;
  for (const auto& record : capture.records()) {
    if (record.logger == "corvane.recorder" && record.level == level) out.push_back(record.message);
  }
  return out;
}

TEST(WavFormat, DurationRoundsToTwoDecimalsWithHalvesToEven) {
  struct Case {
    std::int64_t samples;
    std::int64_t rate;
    double seconds;
  };
  // 2000 and 6000 samples give 0.125 and 0.375, which binary doubles hold exactly, so they are
  // true ties: they go to the even digits 0.12 and 0.38. A rate of 0 gives 0.0 and no division.
  constexpr std::array<Case, 7> kCases{{{0, 16000, 0.0},
                                        {160000, 16000, 10.0},
                                        {12345, 16000, 0.77},
                                        {2000, 16000, 0.12},
                                        {6000, 16000, 0.38},
                                        {72000, 48000, 1.5},
                                        {5, 0, 0.0}}};
  for (const Case& c : kCases) {
    EXPECT_EQ(recording_duration_s(c.samples, c.rate), c.seconds) << c.samples << " @ " << c.rate;
  }
}

// With 1000 bytes of data the RIFF size is 36 + 1000 = 1036: the whole 44-byte header except its
// first 8 bytes, plus the data.
TEST(WavFormat, HeaderIsCanonicalMonoPcm) {
  const auto header = wav_header(48000, 1000);
  const std::string bytes(header.begin(), header.end());
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32_at(bytes, 4), 1036u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32_at(bytes, 16), 16u);
  // Format 1 (PCM) and one channel, 16 bits each. The explicit length is needed because the
  // literal contains zero bytes, which would otherwise end the string.
  EXPECT_EQ(bytes.substr(20, 4), std::string("\x01\x00\x01\x00", 4));
  EXPECT_EQ(le32_at(bytes, 24), 48000u);
  // Bytes per second: 48000 samples of 2 bytes.
  EXPECT_EQ(le32_at(bytes, 28), 96000u);
  // Two bytes per frame and 16 bits per sample.
  EXPECT_EQ(bytes.substr(32, 4), std::string("\x02\x00\x10\x00", 4));
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le32_at(bytes, 40), 1000u);
  // The sizes never wrap past 32 bits.
  const auto full = wav_header(16000, std::uint64_t{1} << 33);
  EXPECT_EQ(le32_at(std::string(full.begin(), full.end()), 4), 36 + kWavMaxDataBytes);
}

TEST(WavFormat, TimestampIsUtcWithMicrosecondsOnlyWhenThereAreAny) {
  using namespace std::chrono;
  const system_clock::time_point at = sys_days{year{2026} / 12 / 20} + hours(7) + minutes(41) + seconds(25);
  EXPECT_EQ(utc_timestamp(at), "2026-12-20T07:41:25+00:00");
  EXPECT_EQ(utc_timestamp(at + microseconds(123456)), "2026-12-20T07:41:25.123456+00:00");
  // The fraction is padded to six digits: 50 microseconds must read .000050 and not .50.
  EXPECT_EQ(utc_timestamp(at + microseconds(50)), "2026-12-20T07:41:25.000050+00:00");
}

TEST(WavFormat, SidecarTextIsExact) {
  RecordingMetadata metadata{.session_id = "abc-1",
                             .file_name = "tarvik_dareduziv_audio_abc-1.wav",
                             .created_at = "2026-12-20T07:41:25.123456+00:00",
                             .duration_s = 10.0,
                             .sample_rate = 16000,
                             .channels = 1,
                             .file_size_bytes = 320044,
                             .total_samples = 160000};
  // Compared as a whole because key order, the two-space indent, the "10.0" of a whole number and
  // the missing final newline are all part of the format. The size fits the sample count: 44 + 2 *
  // 160000 = 320044.
  EXPECT_EQ(sidecar_text(metadata),
            "{\n"
            "  \"session_id\": \"abc-1\",\n"
            "  \"file_name\": \"tarvik_dareduziv_audio_abc-1.wav\",\n"
            "  \"created_at\": \"2026-12-20T07:41:25.123456+00:00\",\n"
            "  \"duration_s\": 10.0,\n"
            "  \"sample_rate\": 16000,\n"
            "  \"channels\": 1,\n"
            "  \"file_size_bytes\": 320044,\n"
            "  \"total_samples\": 160000\n"
            "}");
  metadata.duration_s = 12.34;
  metadata.session_id = "caf\xc3\xa9";
  const std::string text = sidecar_text(metadata);
  EXPECT_NE(text.find("\"duration_s\": 12.34,"), std::string::npos);
  EXPECT_NE(text.find("\"session_id\": \"caf\\u00e9\","), std::string::npos);
}

// Runs the recorder on real files. The recordings folder is a subfolder that the fixture does not
// create, so tests can see when the recorder does.
class RecorderTest : public ::testing::Test {
 protected:
  std::unique_ptr<SessionRecorder> make(bool capture_rate_mode = false) {
    SessionRecorderOptions options;
    options.recordings_dir = dir.path() / "recordings";
    options.capture_rate_mode = capture_rate_mode;
    // A fixed clock makes created_at predictable: this second is 2027-01-15T08:00:00 UTC.
    options.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)); };
    return make_session_recorder(std::move(options));
  }
  // Repeats the recorder's naming rule instead of asking the recorder, so a change of the file
  // name fails the tests.
  std::filesystem::path wav(const std::string& id) const {
    return dir.path() / "recordings" / ("tarvik_dareduziv_audio_" + id + ".wav");
  }

  platform::testing::TempDir dir;
};

TEST_F(RecorderTest, StopRightAfterStartLeavesAHeaderOnlyFileAndItsSidecar) {
  auto recorder = make();
  // The 48000 is the capture rate. Outside capture-rate mode it does not reach the file, which is
  // written at 16000, as the metadata below shows.
  EXPECT_EQ(recorder->start("s_1", 48000), wav("s_1"));
  EXPECT_TRUE(recorder->is_recording());
  const auto metadata = recorder->stop();
  ASSERT_TRUE(metadata);
  EXPECT_FALSE(recorder->is_recording());
  EXPECT_EQ(metadata->total_samples, 0);
  EXPECT_EQ(metadata->duration_s, 0.0);
  EXPECT_EQ(metadata->file_size_bytes, 44);
  EXPECT_EQ(metadata->sample_rate, 16000);
  EXPECT_EQ(metadata->created_at, "2027-01-15T08:00:00+00:00");
  // The header is not text that ends in a zero byte, so the string is built with its length of 44.
  EXPECT_EQ(read_bytes(wav("s_1")), std::string(wav_header(16000, 0).data(), 44));
  EXPECT_EQ(read_bytes(sidecar_path_for(wav("s_1"))), sidecar_text(*metadata));
  // The path remains available after stop(), while a second stop() has nothing to return.
  EXPECT_EQ(recorder->wav_path(), wav("s_1"));
  EXPECT_FALSE(recorder->stop());
  // The user's dictation: only the user may read it.
  EXPECT_EQ(std::filesystem::status(dir.path() / "recordings").permissions(), std::filesystem::perms::owner_all);
  for (const std::filesystem::path& file : {wav("s_1"), sidecar_path_for(wav("s_1"))}) {
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << file;
  }
}

TEST_F(RecorderTest, PipelineChunksAreWrittenInOrderAndSized) {
  auto recorder = make();
  recorder->start("s_2", 48000);
  // At 16 kHz these are ten seconds. The values wrap, so a lost or swapped chunk changes the bytes
  // compared at the end.
  const std::vector<std::int16_t> samples = ramp(160000, -20000);
  // 160000 is 312 chunks of 512 and one of 256, so the loop also covers a short last chunk.
  for (std::size_t at = 0; at < samples.size(); at += 512) {
    recorder->write(std::span(samples).subspan(at, std::min<std::size_t>(512, samples.size() - at)));
    recorder->write_raw(std::span(samples).subspan(0, 64), 48000);  // the other mode's hook: ignored
  }
  const auto metadata = recorder->stop();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->total_samples, 160000);
  EXPECT_EQ(metadata->duration_s, 10.0);
  EXPECT_EQ(metadata->file_size_bytes, 320044);
  const std::string bytes = read_bytes(wav("s_2"));
  ASSERT_EQ(bytes.size(), 320044u);
  EXPECT_EQ(le32_at(bytes, 24), 16000u);
  EXPECT_EQ(le32_at(bytes, 40), 320000u);
  // Compares the file with the samples as they lie in memory, which assumes a little-endian host
  // like the WAV format itself.
  EXPECT_EQ(bytes.substr(44), std::string(reinterpret_cast<const char*>(samples.data()), 320000));
}

TEST_F(RecorderTest, CaptureRateModeRecordsRawAudioAtTheStartRate) {
  auto recorder = make(true);
  EXPECT_TRUE(recorder->start("s_3", 48000) == wav("s_3"));
  const std::vector<std::int16_t> samples = ramp(4800);
  // The rate given here differs from the one given to start(). The file keeps 48000 and all 4800
  // samples, hence 0.1 seconds.
  recorder->write_raw(samples, 44100);
  recorder->write(samples);  // pipeline audio: ignored in this mode
  const auto metadata = recorder->stop();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->sample_rate, 48000);
  EXPECT_EQ(metadata->total_samples, 4800);
  EXPECT_EQ(metadata->duration_s, 0.1);
  EXPECT_EQ(le32_at(read_bytes(wav("s_3")), 24), 48000u);
}

TEST_F(RecorderTest, UnsafeIdsFailBeforeAnythingIsCreated) {
  auto recorder = make();
  // The id becomes part of a file name, so separators, dots, spaces, non-ASCII letters and the
  // empty id are all refused.
  for (const std::string id : {"", "a/b", "..", "../x", "a b", "x\\y", "caf\xc3\xa9", "a.b"}) {
    EXPECT_THROW(recorder->start(id, 16000), std::invalid_argument) << id;
    EXPECT_FALSE(recorder->is_recording());
  }
  // The ids are checked before the folder is made, and constructing the recorder does not make it
  // either.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "recordings"));
}

TEST_F(RecorderTest, StartWhileRecordingClosesTheFirstAndStartsAfresh) {
  base::log::Capture capture;
  auto recorder = make();
  recorder->start("first", 16000);
  recorder->write(ramp(1000));
  recorder->start("second", 16000);
  EXPECT_EQ(lines_of(capture, base::log::Level::warning),
            std::vector<std::string>{"Already recording session first, stopping first"});
  // 1000 samples of 2 bytes after the 44-byte header: the first recording was finished properly,
  // with its sidecar, before the second began.
  EXPECT_EQ(read_bytes(wav("first")).size(), 2044u);
  EXPECT_TRUE(std::filesystem::exists(sidecar_path_for(wav("first"))));
  recorder->write(ramp(10));
  const auto metadata = recorder->stop();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->session_id, "second");
  EXPECT_EQ(metadata->total_samples, 10);
}

TEST_F(RecorderTest, TheSameIdAgainOverwritesBothFiles) {
  auto recorder = make();
  recorder->start("same", 16000);
  recorder->write(ramp(1000));
  recorder->stop();
  recorder->start("same", 16000);
  recorder->write(ramp(10));
  const auto metadata = recorder->stop();
  // 44 + 10 * 2 bytes. The longer first recording held 2044, so anything but a truncated file
  // would show here.
  EXPECT_EQ(read_bytes(wav("same")).size(), 64u);
  EXPECT_EQ(read_bytes(sidecar_path_for(wav("same"))), sidecar_text(*metadata));
}

// A name whose file is in use is passed over in favour of a numbered one, so a new session cannot
// damage an upload in progress.
TEST_F(RecorderTest, AFileStillUploadingIsNeverTruncated) {
  auto recorder = make();
  recorder->start("s_5", 16000);
  recorder->write(ramp(100));
  recorder->stop();
  const std::string uploading = read_bytes(wav("s_5"));
  // The first numbered name, s_5_2, is held as well, so the search has to go on to s_5_3.
  std::set<std::filesystem::path> held{wav("s_5"), sidecar_path_for(wav("s_5")), wav("s_5_2")};
  recorder->set_file_in_use([&](const std::filesystem::path& path) { return held.contains(path); });
  EXPECT_EQ(recorder->start("s_5", 16000), wav("s_5_3"));
  recorder->write(ramp(10));
  const auto metadata = recorder->stop();
  // The sidecar data must carry the name actually used and not the one derived from the id.
  EXPECT_EQ(metadata->file_name, "tarvik_dareduziv_audio_s_5_3.wav");
  EXPECT_EQ(read_bytes(wav("s_5")), uploading);
  EXPECT_TRUE(std::filesystem::exists(sidecar_path_for(wav("s_5_3"))));
  // With nothing held any more, the plain name is free again and is reused.
  held.clear();
  EXPECT_EQ(recorder->start("s_5", 16000), wav("s_5"));
}

TEST_F(RecorderTest, AnUnwritableSidecarIsLoggedAndTheMetadataStillReturned) {
  base::log::Capture capture;
  auto recorder = make();
  recorder->start("s_4", 16000);
  // A directory at that path makes writing the sidecar fail while the WAV beside it can still be
  // written.
  std::filesystem::create_directory(sidecar_path_for(wav("s_4")));  // a folder in its place
  recorder->write(ramp(100));
  const auto metadata = recorder->stop();
  ASSERT_TRUE(metadata);
  // 44 + 100 * 2 bytes: losing the sidecar does not cost the audio.
  EXPECT_EQ(metadata->file_size_bytes, 244);
  EXPECT_EQ(read_bytes(wav("s_4")).size(), 244u);
  const auto errors = lines_of(capture, base::log::Level::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Failed to write recording metadata")) << errors[0];
}

// Masks out the set-user, set-group and sticky bits, so only the read, write and execute bits are
// compared.
std::filesystem::perms access_of(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

// Recordings are patient audio: the folder and both files are the user's
// alone, also when an earlier version left them open to others.
TEST_F(RecorderTest, TheFolderAndItsFilesAreOwnerOnly) {
  using std::filesystem::perms;
  const std::filesystem::path folder = dir.path() / "recordings";
  std::filesystem::create_directories(folder);
  // The folder starts out readable by everyone. The recorder has to tighten an existing folder as
  // well as create new ones correctly.
  std::filesystem::permissions(folder, perms::owner_all | perms::group_read | perms::group_exec |
                                           perms::others_read | perms::others_exec);
  // Both files exist with open permissions before the recording. Opening an existing file keeps
  // its mode, so the recorder must set it explicitly.
  for (const std::filesystem::path& file : {wav("again"), sidecar_path_for(wav("again"))}) {
    std::ofstream(file) << "old";
    std::filesystem::permissions(file, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  }
  auto recorder = make();
  recorder->start("again", 16000);
  recorder->write(ramp(100));
  ASSERT_TRUE(recorder->stop());
  // The second session has no earlier files, which covers the mode of newly created ones.
  recorder->start("fresh", 16000);
  ASSERT_TRUE(recorder->stop());
  EXPECT_EQ(access_of(folder), perms::owner_all);
  for (const std::string id : {"again", "fresh"}) {
    EXPECT_EQ(access_of(wav(id)), perms::owner_read | perms::owner_write) << id;
    EXPECT_EQ(access_of(sidecar_path_for(wav(id))), perms::owner_read | perms::owner_write) << id;
  }
}

// Recordings that were not uploaded stay only within the bounds: the
// oldest go first, and one that is still uploading is never removed.
TEST_F(RecorderTest, WhatStaysOnTheMachineIsBoundedOldestFirst) {
  // A bound of 0 means no bound. `held` lists the ids being uploaded, and `left` the ids expected
  // on disk at the end.
  struct Case {
    const char* name;
    std::size_t keep_recordings;
    std::uint64_t keep_bytes;
    std::set<std::string> held;
    std::set<std::string> left;
  };
  const auto clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)); };
  // Five recordings of 100 samples, "r1" the oldest; the bytes of one.
  RecordingMetadata one;
  // Rebuilds the metadata that the recorder will write, to learn the sidecar's size. The ids r1 to
  // r5 have the same length and the clock is fixed, so all five recordings take the same number of
  // bytes.
  one.session_id = "r1";
  one.file_name = "tarvik_dareduziv_audio_r1.wav";
  one.created_at = utc_timestamp(clock());
  one.duration_s = recording_duration_s(100, 16000);
  one.file_size_bytes = 244;
  one.total_samples = 100;
  const std::uint64_t recording_bytes = 244 + sidecar_text(one).size();
  // A limit of two recordings plus one byte leaves room for exactly r4 and r5. In the third case
  // r1 is held and still counts towards the limit of two, so only r5 stays beside it.
  const Case cases[] = {
      {"by count", 3, 0, {}, {"r3", "r4", "r5"}},
      {"by bytes", 0, 2 * recording_bytes + 1, {}, {"r4", "r5"}},
      {"uploading ones stay", 2, 0, {"r1"}, {"r1", "r5"}},
      {"no bound", 0, 0, {}, {"r1", "r2", "r3", "r4", "r5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty folder; leftovers of the previous case would count towards
    // its bounds.
    std::filesystem::remove_all(dir.path() / "recordings");
    SessionRecorderOptions options;
    options.recordings_dir = dir.path() / "recordings";
    options.keep_recordings = c.keep_recordings;
    options.keep_bytes = c.keep_bytes;
    options.clock = clock;
    auto recorder = make_session_recorder(options);
    // An upload holds its recording from the moment it was recorded.
    std::set<std::string> uploading;
    // Both files of a held recording must be reported as in use, since the recorder asks by path
    // and not by id.
    recorder->set_file_in_use([&](const std::filesystem::path& path) {
      for (const std::string& id : uploading) {
        if (path == wav(id) || path == sidecar_path_for(wav(id))) return true;
      }
      return false;
    });
    // The sessions follow each other within moments, so each pair of files is given its own
    // minute, all in the past, to make the order by age certain.
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (int n = 1; n <= 5; ++n) {
      const std::string id = "r" + std::to_string(n);
      recorder->start(id, 16000);
      recorder->write(ramp(100));
      ASSERT_TRUE(recorder->stop());
      for (const auto& file : {wav(id), sidecar_path_for(wav(id))}) {
        std::filesystem::last_write_time(file, base + std::chrono::minutes(n));
      }
      if (c.held.contains(id)) uploading.insert(id);
    }
    // The bounds hold at the next start and at the next engine's.
    make_session_recorder(options).reset();
    // A set, because the WAV and the sidecar of one recording have the same stem and should count
    // once.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "recordings")) {
      const std::string stem = entry.path().stem().string();
      left.insert(stem.substr(std::string("tarvik_dareduziv_audio_").size()));
      // 23 is the length of the prefix "tarvik_dareduziv_audio_". The two files must be kept or
      // removed together.
      EXPECT_TRUE(std::filesystem::exists(wav(stem.substr(23))) &&
                  std::filesystem::exists(sidecar_path_for(wav(stem.substr(23)))))
          << "half a recording left: " << stem;
    }
    EXPECT_EQ(left, c.left);
  }
}

// An engine killed mid-session leaves a WAV without its sidecar, its sizes
// as the last chunk left them: the next engine's recorder completes it from
// what is on disk, and removes what is not a WAV at all.
TEST_F(RecorderTest, AnInterruptedRecordingGetsItsSidecarOrIsRemoved) {
  base::log::Capture capture;
  const std::filesystem::path folder = dir.path() / "recordings";
  std::filesystem::create_directories(folder);
  {
    // 300 samples on disk, the header still counting 100.
    std::ofstream out(wav("cut-1"), std::ios::binary);
    // 200 bytes are the 100 samples the header knew of when the session broke off.
    const auto header = wav_header(16000, 200);
    out.write(header.data(), header.size());
    const std::vector<std::int16_t> samples = ramp(300);
    // 600 bytes are 300 samples. The file then holds 44 + 600 + 1 = 645 bytes.
    out.write(reinterpret_cast<const char*>(samples.data()), 600);
    out.put('\x01');  // half a sample
  }
  // Four bytes are less than a header, so there is nothing to recover from this file.
  std::ofstream(wav("garbled"), std::ios::binary) << "RIFF";
  // This recording already has a sidecar. The text "{}" is not what the recorder would write, so
  // any rewrite would be noticed.
  std::ofstream(sidecar_path_for(wav("whole")), std::ios::binary) << "{}";
  std::ofstream(wav("whole"), std::ios::binary) << std::string(wav_header(16000, 0).data(), 44);

  // Constructing the recorder does the repair; no session is started here.
  auto recorder = make();
  const std::string sidecar = read_bytes(sidecar_path_for(wav("cut-1")));
  ASSERT_FALSE(sidecar.empty());
  RecordingMetadata read = base::Json::parse(sidecar).get<RecordingMetadata>();
  EXPECT_EQ(read.session_id, "cut-1");
  EXPECT_EQ(read.file_name, "tarvik_dareduziv_audio_cut-1.wav");
  EXPECT_EQ(read.total_samples, 300);
  EXPECT_EQ(read.sample_rate, 16000);
  // The size still includes the odd last byte, while the sample count and the header sizes below
  // leave it out: 600 bytes of data and 636 for RIFF.
  EXPECT_EQ(read.file_size_bytes, 645);
  EXPECT_FALSE(read.created_at.empty());
  const std::string bytes = read_bytes(wav("cut-1"));
  EXPECT_EQ(le32_at(bytes, 4), 636u);
  EXPECT_EQ(le32_at(bytes, 40), 600u);
  EXPECT_FALSE(std::filesystem::exists(wav("garbled")));
  EXPECT_FALSE(std::filesystem::exists(sidecar_path_for(wav("garbled"))));
  EXPECT_EQ(read_bytes(sidecar_path_for(wav("whole"))), "{}");
  // Only the removal is worth a warning; completing the other file adds none to this list.
  EXPECT_EQ(lines_of(capture, base::log::Level::warning),
            std::vector<std::string>{"Removed tarvik_dareduziv_audio_garbled.wav: an interrupted session left it unreadable"});
}

TEST(RecorderOptions, FromTheEnvironment) {
  platform::env::FakeEnvironment env({{"RECORD_AT_CAPTURE_RATE", "yes"},
                                      {"AUDIO_CAPTURE_RATE", "44100"},
                                      {"RECORDINGS_DIR", "/data/recs"}});
  // The capture rate comes in through the audio configuration, the mode and the folder from the
  // environment itself.
  const SessionRecorderOptions options = session_recorder_options(env, audio::load_audio_config(env));
  EXPECT_TRUE(options.capture_rate_mode);
  EXPECT_EQ(options.default_capture_rate, 44100);
  EXPECT_EQ(options.recordings_dir, std::filesystem::path("/data/recs"));
  // With nothing set, the recorder stays in pipeline mode.
  EXPECT_FALSE(session_recorder_options(platform::env::FakeEnvironment(), audio::AudioConfig{}).capture_rate_mode);
}

// An in-memory file whose sample writes can be held or made to fail.
struct FakeDisk {
  // The recorder's writer and the test share this state. `changed` serves both directions:
  // FakeFile tells a waiting test that a write is held, and release() wakes the writer.
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  bool hold_samples = false;
  bool held = false;  // a sample write is waiting
  // The number of sample writes that succeed before the rest fail; SIZE_MAX stands for a disk that
  // does not fail.
  std::size_t sample_writes_before_failing = SIZE_MAX;
  std::size_t sample_writes = 0;
  bool closed = false;

  void release() {
    {
      std::lock_guard lock(mutex);
      hold_samples = false;
    }
    changed.notify_all();
  }
  // Returns false if no write is held within ten seconds, so a broken test fails instead of
  // hanging.
  bool wait_held() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; });
  }
};

// Writes into a FakeDisk that it shares with the test, so the bytes can still be inspected after
// the recorder has let go of the file.
class FakeFile final : public RecordingFile {
 public:
  explicit FakeFile(std::shared_ptr<FakeDisk> disk) : disk_(std::move(disk)) {}
  void write_at(std::uint64_t offset, std::span<const char> data) override {
    std::unique_lock lock(disk_->mutex);
    // Writes below this offset are header updates. They are neither held nor failed, so the sizes
    // can still be corrected on a disk that refuses samples.
    if (offset >= kWavHeaderBytes) {
      // Set only if this write is really going to wait, so wait_held() cannot take a write that
      // passes straight through for a held one.
      disk_->held = disk_->hold_samples;
      disk_->changed.notify_all();
      disk_->changed.wait(lock, [&] { return !disk_->hold_samples; });
      disk_->held = false;
      // The count includes failed writes. With a limit of 2 the first two see 0 and 1 and pass;
      // the third sees 2 and throws, as does every later one.
      if (disk_->sample_writes++ >= disk_->sample_writes_before_failing) {
        throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write");
      }
    }
    // Grows the file but does not shorten it, so rewriting the header at offset 0 leaves the
    // samples in place.
    if (disk_->bytes.size() < offset + data.size()) disk_->bytes.resize(offset + data.size());
    disk_->bytes.replace(offset, data.size(), data.data(), data.size());
  }
  void close() override {
    std::lock_guard lock(disk_->mutex);
    disk_->closed = true;
  }

 private:
  std::shared_ptr<FakeDisk> disk_;
};

// Swaps the WAV for the in-memory file; the sidecar still goes to the real temporary folder.
class RecorderFaultTest : public ::testing::Test {
 protected:
  std::unique_ptr<SessionRecorder> make(std::size_t queue_chunks = 512, std::uint64_t max_data_bytes = 0) {
    SessionRecorderOptions options;
    options.recordings_dir = dir.path();
    options.queue_chunks = queue_chunks;
    // How long stop() waits for the writer. It is short so that the stalled-disk test is quick.
    options.drain_bound = std::chrono::milliseconds(50);
    options.max_data_bytes = max_data_bytes;
    // The shared pointer is copied into the lambda, so the disk lives as long as the recorder may
    // open files on it. The path is ignored: all sessions of a test write to the same disk.
    options.open_file = [disk = disk](const std::filesystem::path&) { return std::make_unique<FakeFile>(disk); };
    return make_session_recorder(std::move(options));
  }

  platform::testing::TempDir dir;
  std::shared_ptr<FakeDisk> disk = std::make_shared<FakeDisk>();
  base::log::Capture capture;
};

// A stalled disk costs the queued chunks, not a stalled stop. The sidecar is
// not written while the writer still holds the file: once it has closed it,
// the sidecar and the metadata give what the file then holds, and only from
// then on may the recording be reported and uploaded.
TEST_F(RecorderFaultTest, AStalledDiskCostsDroppedChunksNotAStalledCaller) {
  // Set before the recorder starts, so the first chunk is already caught.
  disk->hold_samples = true;
  auto recorder = make(4);
  // However the test ends, the disk is let go before the recorder goes.
  const std::unique_ptr<FakeDisk, void (*)(FakeDisk*)> let_go(disk.get(), [](FakeDisk* d) { d->release(); });
  recorder->start("slow", 16000);
  const auto chunk = ramp(512);
  recorder->write(chunk);
  // The writer must have taken the first chunk out of the queue. Only then are all four places
  // free, and the ten chunks that follow split into 4 queued and 6 dropped for certain.
  ASSERT_TRUE(disk->wait_held());
  for (int i = 0; i < 10; ++i) recorder->write(chunk);  // 4 queue, 6 dropped
  const auto metadata = recorder->stop();               // gives up on the 4 after its bound
  ASSERT_TRUE(metadata);
  const std::filesystem::path sidecar = dir.path() / "tarvik_dareduziv_audio_slow.json";
  EXPECT_FALSE(std::filesystem::exists(sidecar));
  const std::shared_ptr<RecordingClosing> closing = recorder->closing();
  ASSERT_TRUE(closing);
  const auto warnings = lines_of(capture, base::log::Level::warning);
  // Ten in total: the six that found the queue full and the four that stop() gave up on.
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Recording dropped 10 audio chunks (writer behind)"),
            warnings.end());

  // The loop learns of the close as the engine waits for it.
  boost::asio::io_context loop;
  std::optional<RecordingMetadata> closed;
  boost::asio::co_spawn(loop, recording_closed(closing), [&](std::exception_ptr, RecordingMetadata m) { closed = m; });
  // Starts the waiting coroutine without blocking. The file is still open, so no result may have
  // come yet.
  loop.poll();
  EXPECT_FALSE(closed);
  disk->release();  // the writer finishes the held chunk and closes the file
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!closed && std::chrono::steady_clock::now() < deadline) loop.run_one_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(closed);
  EXPECT_TRUE(disk->closed);
  // Only the held chunk reached the file: 512 samples, 1024 bytes.
  EXPECT_EQ(le32_at(disk->bytes, 40), 1024u);
  EXPECT_EQ(closed->total_samples, 512);
  EXPECT_EQ(closed->session_id, "slow");
  EXPECT_EQ(closed->created_at, metadata->created_at);  // the stop's time
  const base::Json written = base::Json::parse(read_bytes(sidecar), nullptr, false);
  EXPECT_EQ(written.value("total_samples", -1), 512);
  // 512 / 16000 is 0.032, rounded to two decimals.
  EXPECT_EQ(written.value("duration_s", -1.0), 0.03);

  // A listener that comes late is told at once.
  std::optional<RecordingMetadata> late;
  // The file is closed by now, so the callback has to run inside this call; no loop runs between
  // here and the check.
  closing->on_closed([&](const RecordingMetadata& m) { late = m; });
  EXPECT_EQ(late, closed);
}

TEST_F(RecorderFaultTest, AStopThatSeesTheFileClosedLeavesNothingToWaitFor) {
  auto recorder = make();
  recorder->start("quick", 16000);
  recorder->write(ramp(512));
  ASSERT_TRUE(recorder->stop());
  // A null closing() means that the metadata stop() returned is already final.
  EXPECT_FALSE(recorder->closing());
}

TEST_F(RecorderFaultTest, EveryChunkAFailingDiskRefusesCostsOneErrorLine) {
  // Of the 31 chunks two are stored, 200 samples, and each of the other 29 must give an error line
  // of its own.
  disk->sample_writes_before_failing = 2;
  auto recorder = make();
  recorder->start("full", 16000);
  for (int i = 0; i < 31; ++i) recorder->write(ramp(100));
  const auto metadata = recorder->stop();
  ASSERT_TRUE(metadata);
  // Two chunks are written; the 29 that fail are not counted.
  EXPECT_EQ(metadata->total_samples, 200);
  const auto errors = lines_of(capture, base::log::Level::error);
  ASSERT_EQ(errors.size(), 29u);
  for (const std::string& line : errors) {
    EXPECT_TRUE(line.starts_with("Failed to write audio chunk to WAV")) << line;
  }
  // The failures have been logged one by one, so no warning may sum them up again.
  for (const std::string& line : lines_of(capture, base::log::Level::warning)) {
    EXPECT_EQ(line.find("could not be written"), std::string::npos) << line;
  }
}

TEST_F(RecorderFaultTest, TheRiffLimitEndsTheAudioWithOneWarning) {
  // 3000 bytes hold 1500 samples. Two chunks of 512 make 1024, the third is cut to the remaining
  // 476, and the last two are left out.
  auto recorder = make(512, 3000);
  recorder->start("long", 16000);
  for (int i = 0; i < 5; ++i) recorder->write(ramp(512));
  const auto metadata = recorder->stop();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->total_samples, 1500);
  EXPECT_EQ(le32_at(disk->bytes, 40), 3000u);
  EXPECT_EQ(le32_at(disk->bytes, 4), 3036u);
  EXPECT_EQ(disk->bytes.size(), 3044u);
  // Comparing the whole list shows that the chunks after the limit do not repeat the warning.
  EXPECT_EQ(lines_of(capture, base::log::Level::warning),
            std::vector<std::string>{"Recording reached the WAV size limit (3000 bytes of audio): later audio is not recorded"});
}

}  // namespace
}  // namespace corvane
