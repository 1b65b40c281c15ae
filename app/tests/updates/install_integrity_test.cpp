/*
 * Runs the install check over a temporary folder and compares its one log record and its tracked
 * event with a table of expected results. The reader gets the exe version from a callback, the app
 * version as fixed text and the engine version from engine/version.txt. The check then logs
 * agreement, a half-applied install or a skipped check, and only a half-applied install is
 * tracked. A second table tests the normaliser alone.
 */
#include "app/updates/install_integrity.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

TEST(InstallIntegrityTest, VersionsAreNormalisedThenComparedAndAMismatchIsReported) {
  struct Case {
    // None means the callback has no version to give, which is reported as 0.0.0 and so counts as
    // a mismatch.
    std::optional<std::string> exe;
    std::optional<std::string> engine_file;  // none: no file
    std::string line;                        // the InstallIntegrity line
    bool tracked;
    std::string engine = "0.6.82";           // the engine version reported
  };
  // The explicit lengths keep the NUL byte, where a plain literal would stop: 0.6.82, the NUL and
  // x make 8 bytes. In the skipped case, C3 followed by 28 is not valid UTF-8, so the read fails
  // and nothing is tracked.
  const std::array cases{
      Case{"0.6.82", "0.6.82\n", "Install versions consistent: exe=0.6.82 app=0.6.82 engine=0.6.82", false},
      Case{"0.6.82+5", " 0.6.82-DOGFOOD ", "Install versions consistent: exe=0.6.82 app=0.6.82 engine=0.6.82", false},
      Case{"0.6.82", std::nullopt, "Half-applied install: exe=0.6.82 app=0.6.82 engine=missing", true},
      Case{std::nullopt, "0.6.82", "Half-applied install: exe=0.0.0 app=0.6.82 engine=0.6.82", true},
      Case{"0.6.82", std::string("0.6.82\0x", 8),
           std::string("Half-applied install: exe=0.6.82 app=0.6.82 engine=0.6.82\0x", 59), true,
           std::string("0.6.82\0x", 8)},
      Case{"0.6.82", std::string("0.6.82 \xC3\x28", 9),
           "Install integrity check skipped: install version read failed: ", false},
      Case{"0.6.82", "0.6.82" + std::string(300, ' '), "Install versions consistent: exe=0.6.82", false},
      // The whole file is the version, however many blanks come first.
      Case{"0.6.82", std::string(300, ' ') + "0.6.82\n",
           "Install versions consistent: exe=0.6.82 app=0.6.82 engine=0.6.82", false},
  };
  for (const Case& c : cases) {
    platform::testing::TempDir folder;
    if (c.engine_file) {
      std::filesystem::create_directories(folder.path() / "engine");
      folder.write("engine/version.txt", *c.engine_file);
    }
    app::test::RecordedLogging logging;
    std::vector<std::string> tracked;
    base::Json payload;
    const app::InstallVersionReader reader([&] { return c.exe; }, "0.6.82", folder.path());
    app::InstallIntegrity integrity(reader, logging.service, [&](std::string_view action, const base::Json& p) {
      tracked.emplace_back(action);
      payload = p;
    });
    integrity.check();
    ASSERT_EQ(logging.records().size(), 1u);
    // Compared by prefix, so the reason after "read failed: " is left open.
    EXPECT_TRUE(logging.records()[0].message.starts_with(c.line)) << logging.records()[0].message;
    EXPECT_EQ(logging.records()[0].loggerName, "InstallIntegrity");
    EXPECT_EQ(tracked.size(), c.tracked ? 1u : 0u);
    if (c.tracked) {
      EXPECT_EQ(tracked[0], "INSTALL_VERSION_MISMATCH");
      EXPECT_EQ(logging.records()[0].object->code, "install_version_mismatch");
      app::InstallVersions expected;
      expected.exeVersion = c.exe ? "0.6.82" : "0.0.0";
      expected.appVersion = "0.6.82";
      // Left unset when there is no file, so the payload must show a missing engine the way
      // toMap() does.
      if (c.engine_file) expected.engineVersion = c.engine;
      EXPECT_EQ(payload.dump(), expected.toMap().dump());
    }
  }
}

TEST(InstallIntegrityTest, NormaliserTable) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // The dogfood suffix is cut only at the very end and in any letter case, so 1.2.3-dogfood-2 is
  // unchanged. Blank input gives 0.0.0, but input that is only a suffix, such as +88, ends up
  // empty.
  const std::array cases{Case{"", "0.0.0"}, Case{"  ", "0.0.0"}, Case{"n/A", "0.0.0"}, Case{"1.2.3+build.7", "1.2.3"},
                         Case{"1.2.3-dogfood", "1.2.3"}, Case{"1.2.3-dogfood-2", "1.2.3-dogfood-2"},
                         Case{"+88", ""},       Case{" -DOGFOOD ", ""}};
  for (const Case& c : cases) EXPECT_EQ(app::normalizeVersion(c.in), c.out) << c.in;
}

}  // namespace
