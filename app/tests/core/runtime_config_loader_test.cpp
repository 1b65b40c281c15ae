/*
 * Tests how the runtime configuration loader finds settings and logging credentials, using real
 * files below a temporary folder that plays the executable's folder. The first fixture builds
 * loaders with a reader that counts its calls, so tests can show that secrets.json is read once or
 * not at all. A second fixture builds on it for the key file of the logging service. The tests
 * check the value returned together with the log records, since a missing or malformed file gives
 * a default or no credential plus a log line, not an exception. Several also check that secret
 * values stay out of the log.
 */
#include "app/core/config/runtime_config_loader.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

using app::LogLevel;

class RuntimeConfigLoaderTest : public ::testing::Test {
 protected:
  // Gives a new loader each time, with nothing remembered from an earlier one, while the log and
  // the read count stay shared in the fixture. The reader refers to the fixture, so a loader must
  // not outlive its test.
  app::RuntimeConfigLoader loader(bool embedded = true) {
    app::RuntimeConfigSettings settings;
    settings.buildTime = {{"RECORD_SESSIONS", "true"}, {"ANON_USER_HASH_KEY", ""}};
    settings.embeddedConfiguration = embedded;
    settings.executableFolder = folder.path();
    return app::RuntimeConfigLoader(settings, logging.service, [this](const auto& path, std::size_t limit) {
      ++reads;
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      // Keeps one byte more than the limit, so a file that is too large still comes back longer
      // than allowed: with a limit of 10, a file of 50 bytes gives 11. Reading the whole file
      // skips the cut.
      if (limit != app::RuntimeConfigLoader::kWholeFile && text.size() > limit + 1) text.resize(limit + 1);
      // Never nullopt, even if the file could not be opened; in that case the text is just empty.
      // Tests of a missing file therefore rely on the loader not calling the reader at all.
      return std::optional<std::string>(text);
    });
  }
  void writeSecrets(const std::string& text) { std::ofstream(folder.path() / "secrets.json", std::ios::binary) << text; }
  // Needs the exact level, the exact message and the loader's own logger name, so rewording a log
  // line in the loader breaks these tests.
  bool logged(LogLevel level, std::string_view message) const {
    for (const auto& record : logging.sink->records) {
      if (record.level == level && record.message == message && record.loggerName == "RuntimeConfigLoader") {
        return true;
      }
    }
    return false;
  }

  platform::testing::TempDir folder;
  app::test::RecordedLogging logging;
  int reads = 0;
};

TEST_F(RuntimeConfigLoaderTest, BuildValuesWinThenTheFileThenTheDefault) {
  // The file also sets RECORD_SESSIONS, to false, so the true expected below can only be the
  // build-time value.
  writeSecrets(R"({"RECORD_SESSIONS": "false", "ANON_USER_HASH_KEY": "abc123", "PORT": 5, "FLAG": true, "NULL": null})");
  auto config = loader();
  EXPECT_EQ(config.getValue("RECORD_SESSIONS"), "true");
  EXPECT_TRUE(logged(LogLevel::info, "Using compile-time value for RECORD_SESSIONS"));
  EXPECT_EQ(config.getValue("ANON_USER_HASH_KEY"), "abc123");
  // Values that are not strings come back as text, so 5 gives "5" and true gives "true". A null
  // counts as absent and gets the fallback.
  EXPECT_EQ(config.getValue("PORT"), "5");
  EXPECT_EQ(config.getValue("FLAG"), "true");
  EXPECT_EQ(config.getValue("NULL", "fallback"), "fallback");
  EXPECT_EQ(config.getValue("ABSENT", "fallback"), "fallback");
  EXPECT_EQ(config.getValue("ABSENT"), "");
  // Several keys above come from the file, yet it was read once: the loader keeps what it parsed.
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(logged(LogLevel::info, "Successfully loaded secrets.json"));
  for (const auto& record : logging.sink->records) EXPECT_EQ(record.message.find("abc123"), std::string::npos);
}

TEST_F(RuntimeConfigLoaderTest, ABadFileIsLoggedOnceAndEveryLookupGetsDefaults) {
  // An array where an object is needed, an object holding a byte sequence that is not valid UTF-8,
  // arrays nested 65 deep, and an object that breaks off.
  const std::array<std::string, 4> bad_files{
      R"(["not", "an", "object"])",
      "{\"KEY\": \"\xC3\x28\"}",
      std::string(65, '[') + std::string(65, ']'),
      "{\"KEY\": ",
  };
  for (const std::string& text : bad_files) {
    // Without this, logged() could find the failure of the case before and hide a missing one in
    // this case.
    logging.sink->records.clear();
    reads = 0;
    writeSecrets(text);
    auto config = loader();
    EXPECT_EQ(config.getValue("KEY", "default"), "default") << text.substr(0, 40);
    EXPECT_EQ(config.getValue("KEY"), "") << text.substr(0, 40);
    // Two lookups but one read: a failed load is remembered as well, so the file is not tried
    // again at each lookup.
    EXPECT_EQ(reads, 1);
    ASSERT_TRUE(logged(LogLevel::severe, "Failed to load secrets.json")) << text.substr(0, 40);
    // Taking the last record relies on the loader logging nothing after the failure, not even for
    // the second lookup.
    const auto& failure = logging.sink->records.back();
    EXPECT_EQ(failure.object->code, "runtime_config_load_failed");
    EXPECT_EQ(failure.object->context, (app::LogData{{"stage", "secrets"}}));
    EXPECT_TRUE(failure.error);
  }
}

// The program's own reader takes the file whole, however large: a value
// after a long one is still found.
TEST_F(RuntimeConfigLoaderTest, ALargeFileIsReadWhole) {
  // Three MiB of filler come before KEY, so a reader that stopped early would lose KEY and leave
  // the JSON unfinished.
  const std::string filler(3 * 1024 * 1024, 'x');
  writeSecrets("{\"FILLER\": \"" + filler + "\", \"KEY\": \"found\"}");
  app::RuntimeConfigSettings settings;
  settings.executableFolder = folder.path();
  // No reader is passed here, unlike in loader(), so this runs the loader's own file reading.
  app::RuntimeConfigLoader config(settings, logging.service);
  EXPECT_EQ(config.getValue("KEY", "default"), "found");
  EXPECT_EQ(config.getValue("FILLER").size(), filler.size());
  EXPECT_TRUE(logged(LogLevel::info, "Successfully loaded secrets.json"));
}

// The same missing file is a fine-level note with embedded configuration and a warning without it.
// The lookup gives the same result in both.
TEST_F(RuntimeConfigLoaderTest, AMissingFileIsNormalOnlyInTheEmbeddedBuild) {
  EXPECT_EQ(loader(true).getValue("KEY"), "");
  EXPECT_TRUE(logged(LogLevel::fine, "No runtime secrets override found; using embedded configuration"));
  EXPECT_EQ(loader(false).getValue("KEY"), "");
  EXPECT_TRUE(logged(LogLevel::warning, "secrets.json not found in expected runtime locations"));
  // The reader never ran, so the loader found out that the file was missing before trying to read
  // it.
  EXPECT_EQ(reads, 0);
}

}  // namespace

namespace {

// Takes over the helpers and the fake log of the base fixture. GoogleTest does not run the base
// fixture's tests again for it.
class LoggingCredentialsTest : public RuntimeConfigLoaderTest {
 protected:
  // Takes a folder relative to the executable's folder and creates it if needed. It returns the
  // full path, which the loader is expected to name in its log line.
  std::filesystem::path writeKeys(const std::filesystem::path& below, const std::string& text) {
    const std::filesystem::path file = folder.path() / below / "skein-logger-keys.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // Searches the error text as well as the message, because the text of a parse error could quote
  // part of the file. The data attached to a record is not searched.
  bool anyRecordHolds(std::string_view text) const {
    for (const auto& record : logging.sink->records) {
      if (record.message.find(text) != std::string::npos || app::errorText(record.error).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(LoggingCredentialsTest, TheKeyFileBelowTheBundledAssetsWinsOverTheOneInAssets) {
  // Keys no temporary folder's name can hold.
  const auto bundled = writeKeys("data/skein_assets/assets",
                                 R"({"client_email": "bundled@example.iam", "private_key": "BUNDLED-PRIVATE-KEY"})");
  writeKeys("assets", R"({"client_email": "plain@example.iam", "private_key": "PLAIN-PRIVATE-KEY"})");
  auto config = loader();
  const std::optional<base::Json> credential = config.loadLoggingCredentials();
  ASSERT_TRUE(credential.has_value());
  EXPECT_EQ((*credential)["client_email"], "bundled@example.iam");
  EXPECT_TRUE(logged(LogLevel::info, "Loading GCP credentials from: " + bundled.string()));
  EXPECT_TRUE(logged(LogLevel::info, "Successfully loaded GCP service account credentials"));
  EXPECT_FALSE(anyRecordHolds("BUNDLED-PRIVATE-KEY"));

  // With the bundled file gone, a new loader has to fall back to the one in assets, which shows
  // that the first result came from the search order and not from a lack of choice.
  std::filesystem::remove(bundled);
  EXPECT_EQ((*loader().loadLoggingCredentials())["client_email"], "plain@example.iam");
}

TEST_F(LoggingCredentialsTest, TheBuiltInCredentialComesFirstAndIsNeverLogged) {
  writeKeys("assets", R"({"client_email": "file@example.iam"})");
  // Here the credential is a nested object in secrets.json, and it must win over the key file that
  // also exists. The loader logs it with the same line as a compile-time value.
  writeSecrets(R"({"GCP_LOGGING_CREDENTIALS": {"client_email": "built-in@example.iam", "private_key": "PEM-SECRET"}})");
  const std::optional<base::Json> credential = loader().loadLoggingCredentials();
  ASSERT_TRUE(credential.has_value());
  EXPECT_EQ((*credential)["client_email"], "built-in@example.iam");
  EXPECT_TRUE(logged(LogLevel::info, "Using compile-time GCP credentials"));
  EXPECT_FALSE(anyRecordHolds("PEM-SECRET"));
}

TEST_F(LoggingCredentialsTest, NoFileOnlyWarns) {
  // No credential is a normal result: the caller gets nullopt and must check for it before use.
  EXPECT_EQ(loader().loadLoggingCredentials(), std::nullopt);
  EXPECT_TRUE(logged(LogLevel::warning, "skein-logger-keys.json not found in expected locations"));
}

// A key file of any size is read whole.
TEST_F(LoggingCredentialsTest, ALargeKeyFileIsReadWhole) {
  // The 102,400 spaces after the object are JSON whitespace, so the file grows well past 100,000
  // bytes and still holds the same credential.
  writeKeys("assets", R"({"client_email": "a@example.iam", "private_key": "KEY"})" + std::string(100 * 1024, ' '));
  const std::optional<base::Json> credential = loader().loadLoggingCredentials();
  ASSERT_TRUE(credential.has_value());
  EXPECT_EQ((*credential)["client_email"], "a@example.iam");
}

// A key file that is not an object or not JSON gives no credential and
// one error that quotes none of its content.
TEST_F(LoggingCredentialsTest, AMalformedKeyFileGivesNone) {
  // The first two are valid JSON but not objects, and the third lacks its closing brace. All three
  // contain the same marker text, so one search covers them.
  const std::array<std::string, 3> files = {
      R"(["SECRET-KEY"])",
      R"("SECRET-KEY")",
      R"({"private_key": "SECRET-KEY")",
  };
  for (const std::string& text : files) {
    logging.sink->records.clear();
    writeKeys("assets", text);
    EXPECT_EQ(loader().loadLoggingCredentials(), std::nullopt) << text.substr(0, 30);
    ASSERT_TRUE(logged(LogLevel::severe, "Failed to load GCP credentials")) << text.substr(0, 30);
    EXPECT_FALSE(anyRecordHolds("SECRET-KEY")) << text.substr(0, 30);
    const app::LogRecord& failure = logging.sink->records.back();
    // Stops the test here if the record has no object, since the next lines read through it.
    ASSERT_TRUE(failure.object.has_value());
    EXPECT_EQ(failure.object->code, "runtime_config_load_failed");
    // The code is the same as for a bad secrets.json; only the stage tells the two failures apart.
    EXPECT_EQ(failure.object->context, (app::LogData{{"stage", "gcp_credentials"}}));
  }
}

}  // namespace
