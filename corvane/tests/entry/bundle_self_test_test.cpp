#include "corvane/entry/bundle_self_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>

#include "base/json.h"
#include "base/carried_roots.h"
#include "corvane/config/tls.h"
#include "corvane/tests/support/subprocess.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using platform::testing::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An installed layout in a temporary folder, and steps that record the
// order they ran in instead of touching the machine.
class BundleLayout : public ::testing::Test {
 protected:
  // Leaves a layout that passes as it stands, so a test's failure comes from what that test
  // changed. No Krisp model is written because the bundle info says "unavailable".
  BundleLayout() {
    fs::create_directories(dir_.path() / "models");
    fs::create_directories(dir_.path() / "dictionaries");
    dir_.write(".env.production", "WS_PORT=8765\n");
    dir_.write("models/silero_vad.onnx", "model");
    dir_.write("dictionaries/medical_terms.txt", "angina\n");
    dir_.write("dictionaries/lab_tests.txt", "hba1c\n");
    dir_.write("dictionaries/drug_names.txt", "metformin\n");
    dir_.write("bundle-info.json", R"({"krisp_noise_cancellation": "unavailable", "build": "2025.3"})");

    steps_.load_runtime_libraries = [this] { ran_.push_back("libraries"); };
    steps_.apply_startup_defaults = [this] { ran_.push_back("defaults"); };
    // This step builds a real context, since the check reports how many CA certificates it holds.
    steps_.tls_context = [this] {
      ran_.push_back("tls");
      return create_client_ssl_context(HostTrust::carried_roots);
    };
    steps_.invoke_audio_callback = [this] {
      ran_.push_back("callback");
      return 0;
    };
    // Not recorded in ran_, so the expected order does not depend on how often the check asks for
    // the folder.
    steps_.base_dir = [this] { return dir_.path(); };
    steps_.run_vad_inference = [this](const fs::path& model) {
      // The path is stored relative to the folder, giving "vad models/silero_vad.onnx" whatever
      // the temporary folder is called.
      ran_.push_back("vad " + model.lexically_relative(dir_.path()).string());
    };
    steps_.load_krisp_sdk = [this] { ran_.push_back("krisp"); };
  }

  // The failure check_bundle ends with: its message, and whether it was a
  // file-not-found error. Empty when it passed.
  std::pair<std::string, bool> failure() {
    // Handlers are tried in order, so the file-not-found one must stay ahead of the general one or
    // its flag would be lost.
    try {
      check_bundle(steps_);
    } catch (const FileNotFoundError& e) {
      return {e.what(), true};
    } catch (const std::exception& e) {
      return {e.what(), false};
    }
    return {"", false};
  }

  TempDir dir_;
  BundleSelfTestSteps steps_;
  std::vector<std::string> ran_;
};

TEST_F(BundleLayout, PassingBundleRunsEveryStepInOrderAndMergesBundleInfo) {
  const base::Json result = check_bundle(steps_);
  EXPECT_EQ(ran_, (std::vector<std::string>{"libraries", "defaults", "tls", "callback", "vad models/silero_vad.onnx"}));
  // The certificate count is computed the same way as in the tls step, so a change to the carried
  // roots does not break this test.
  EXPECT_EQ(result, base::Json::parse(
                        R"({"status": "passed", "vad_inference": "passed", "audio_callback": "passed",
      "tls_trust": "passed", "tls_ca_certificates": )" +
                        std::to_string(create_client_ssl_context(HostTrust::carried_roots)->ca_certificate_count()) +
                        R"(, "krisp_noise_cancellation": "unavailable", "build": "2025.3"})"));
}

TEST_F(BundleLayout, PrintedLineIsCanonicalJson) {
  // The keys are out of order, one character is an escaped non-ASCII letter, and "status" collides
  // with a key the check sets itself.
  dir_.write("bundle-info.json", R"({"krisp_noise_cancellation": "unavailable", "note": "caf\u00e9",
      "nested": {"b": 1, "a": [true, null]}, "status": "degraded"})");
  const std::string line = self_test_output_line(check_bundle(steps_));
  const std::string count = std::to_string(create_client_ssl_context(HostTrust::carried_roots)->ca_certificate_count());
  // Keys are sorted at every level, the accented letter is escaped again, and one newline ends the
  // line. The status reads "degraded" because a value from the bundle info replaces the check's
  // own.
  EXPECT_EQ(line,
            "{\"audio_callback\": \"passed\", \"krisp_noise_cancellation\": \"unavailable\", "
            "\"nested\": {\"a\": [true, null], \"b\": 1}, \"note\": \"caf\\u00e9\", \"status\": \"degraded\", "
            "\"tls_ca_certificates\": " +
                count + ", \"tls_trust\": \"passed\", \"vad_inference\": \"passed\"}\n");
}

TEST_F(BundleLayout, MissingEmptyOrNonFileAssetsFailByName) {
  struct Case {
    std::function<void(const fs::path&)> damage;
    std::string message;
  };
  // Truncating leaves a file that exists but is empty, which counts as missing just like a removed
  // one.
  const std::array cases{
      Case{[](const fs::path& d) { std::ofstream(d / ".env.production", std::ios::trunc); },
           "Required bundled asset missing: .env.production"},
      Case{[](const fs::path& d) { fs::remove(d / "models/silero_vad.onnx"); },
           "Required bundled asset missing: models/silero_vad.onnx"},
      Case{[](const fs::path& d) {
             // The name still exists afterwards but is a directory, so a plain existence test
             // would not catch it.
             fs::remove(d / "dictionaries/lab_tests.txt");
             fs::create_directory(d / "dictionaries/lab_tests.txt");
           },
           "Required bundled asset missing: dictionaries/lab_tests.txt"},
      Case{[](const fs::path& d) { fs::remove(d / "dictionaries/drug_names.txt"); },
           "Required bundled asset missing: dictionaries/drug_names.txt"},
  };
  // Each case damages its own copy. With a shared folder the emptied .env.production of the first
  // case would be reported again in the later ones.
  for (const auto& c : cases) {
    TempDir fresh;
    fs::copy(dir_.path(), fresh.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Holds a reference to this round's folder, so it may be called only until the round ends; the
    // next round replaces it first.
    steps_.base_dir = [&fresh] { return fresh.path(); };
    c.damage(fresh.path());
    ran_.clear();
    EXPECT_EQ(failure(), std::make_pair(c.message, true));
    // The voice-activity model never runs on a broken layout.
    EXPECT_TRUE(std::find(ran_.begin(), ran_.end(), "vad models/silero_vad.onnx") == ran_.end());
  }
}

TEST_F(BundleLayout, AssetReachedThroughALinkCounts) {
  TempDir elsewhere;
  const fs::path target = elsewhere.write("drugs.txt", "aspirin\n");
  fs::remove(dir_.path() / "dictionaries/drug_names.txt");
  // The old file has to be gone first, as creating a link over an existing name fails. The
  // target's folder lives until the test ends, so the link stays valid during the check.
  fs::create_symlink(target, dir_.path() / "dictionaries/drug_names.txt");
  EXPECT_EQ(failure().first, "");
}

TEST_F(BundleLayout, KrispModelIsRequiredOnlyWhenTheKitIsAvailable) {
  struct Case {
    std::string info;
    bool model_present;
    std::string error;
    bool sdk_loaded;
  };
  // Only the string "available" asks for the kit; the boolean true does not. In the last case the
  // kit is loaded although the model is missing, so loading comes before the model check.
  const std::array cases{
      Case{R"({"krisp_noise_cancellation": "unavailable"})", false, "", false},
      Case{R"({"krisp_noise_cancellation": true})", false, "", false},
      Case{R"({"krisp_noise_cancellation": "available"})", true, "", true},
      Case{R"({"krisp_noise_cancellation": "available"})", false, "Bundled Krisp model is missing", true},
  };
  for (const auto& c : cases) {
    dir_.write("bundle-info.json", c.info);
    // Clears the model left by the third case, which the fourth needs absent. Removing a file that
    // is not there is no error, so the first round passes too.
    fs::remove(dir_.path() / "models/krisp-viva-tel-v2.kef");
    if (c.model_present) dir_.write("models/krisp-viva-tel-v2.kef", "");  // any size will do
    ran_.clear();
    EXPECT_EQ(failure().first, c.error) << c.info;
    EXPECT_EQ(std::find(ran_.begin(), ran_.end(), "krisp") != ran_.end(), c.sdk_loaded) << c.info;
  }
}

TEST_F(BundleLayout, BrokenBundleInfoFails) {
  // In turn: an array instead of an object, an object without the Krisp key, text that does not
  // parse, and bytes that are not valid UTF-8.
  for (const std::string info : {R"(["krisp_noise_cancellation"])", R"({"build": "x"})", "{not json", "\xff\xfe{}"}) {
    dir_.write("bundle-info.json", info);
    EXPECT_NE(failure().first, "") << info;
  }
  fs::remove(dir_.path() / "bundle-info.json");
  EXPECT_NE(failure().first, "");
}

TEST_F(BundleLayout, FailingStepsEndTheTestWithTheirOwnFailure) {
  steps_.invoke_audio_callback = [] { return 1; };
  EXPECT_EQ(failure(), std::make_pair(std::string("PortAudio callback trampoline failed"), false));

  // The callback still returns 1 here, yet the library error is the one reported, because that
  // step runs first and its exception ends the check with its text unchanged.
  steps_.load_runtime_libraries = [] { throw std::runtime_error("PortAudio could not be loaded: gone"); };
  EXPECT_EQ(failure().first, "PortAudio could not be loaded: gone");
}

TEST(EngineBundleSteps, RunTheBundledModelAndReportTheMissingKrispKit) {
  const BundleSelfTestSteps steps = engine_bundle_steps();
  EXPECT_EQ(steps.invoke_audio_callback(), 0);
  EXPECT_NO_THROW(steps.load_runtime_libraries());
  EXPECT_NO_THROW(steps.run_vad_inference(steps.base_dir() / "models/silero_vad.onnx"));
  // The step must fail both when the model file is absent and when it holds something else, which
  // shows that it really reads the path it is given.
  TempDir empty;
  EXPECT_ANY_THROW(steps.run_vad_inference(empty.path() / "models/silero_vad.onnx"));
  fs::create_directories(empty.path() / "models");
  empty.write("models/silero_vad.onnx", "not a model");
  EXPECT_ANY_THROW(steps.run_vad_inference(empty.path() / "models/silero_vad.onnx"));
  EXPECT_NO_THROW(steps.load_krisp_sdk());  // the noise-suppression kit is linked in
  // The test program lies beside the engine program.
  EXPECT_EQ(fs::canonical(steps.base_dir()), fs::canonical(fs::path(CORVANE_EXE_PATH).parent_path()));
}

TEST(BundleSelfTestProgram, FailureOfTheRealProgramPrintsNothingAndEndsWithOne) {
  TempDir home;
  const tests::Environment env{{"PATH", "/usr/bin:/bin"},
                               {"HOME", home.path().string()},
                               {"CORVANE_SKIP_DOTENV", "1"},
                               {"ENABLE_FILE_LOGGING", "0"}};
  struct Case {
    const char* option;
    std::string reason;  // part of the failure report
  };
  const std::array cases{
      // The build folder holds the program and its voice-activity model,
      // but no production settings, the first asset the offline test checks.
      Case{"--bundle-self-test", "Required bundled asset missing: .env.production"},
      // Without a configured backend host there is nothing to connect to;
      // with one, this machine has no network: either way a failure.
      Case{"--bundle-tls-self-test", default_tls_probe_host().empty() ? "CORVANE_BACKEND_API_HOST" : ""},
  };
  for (const auto& c : cases) {
    const tests::ProcessResult r = tests::run_process(CORVANE_EXE_PATH, {c.option}, env, 30s);
    // A timeout ends the whole test here, since the exit code and output of an unfinished run
    // would say nothing.
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << c.option;
    EXPECT_EQ(r.out, "") << c.option;
    EXPECT_EQ(r.err.find("BOOT["), std::string::npos) << c.option;
    // Exit code 1 alone could come from another failure, so the error output is searched for the
    // expected reason as well.
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace corvane
