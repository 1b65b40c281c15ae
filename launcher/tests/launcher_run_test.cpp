// The launcher's decisions over the scripted shell: the command line, the
// choice of version, the wait for a running setup, the previous
// installation, the start and its errors.
#include <gtest/gtest.h>

#include "launcher/run/launcher_run.h"
#include "launcher/tests/fakes/fake_launcher_shell.h"

namespace ovelin::launcher {
namespace {

using testing::FakeLauncherShell;
using Arguments = std::vector<std::string>;

constexpr const char* kRoot = "/opt/O";

std::string ErrorText(const std::string& reason) {
  return "Ovelin Dareduziv could not start.\n\n" + reason +
         "\n\nReinstall Ovelin Dareduziv, or contact your IT administrator.";
}

TEST(ParseRelaunchAfter, CommandLineTable) {
  struct Case {
    const char* name;
    Arguments arguments;
    std::optional<std::uint32_t> pid;
    Arguments forwarded;
  };
  const Case cases[] = {
      {"pair then a flag", {"--relaunch-after", "4242", "--background"}, 4242, {"--background"}},
      {"quoted value", {"--relaunch-after", "\"4242\"", "--show-inactive"}, 4242, {"--show-inactive"}},
      {"quoted option", {"\"--relaunch-after\"", "4242"}, 4242, {}},
      {"zero", {"--relaunch-after", "0"}, std::nullopt, {"0"}},
      {"one past the largest", {"--relaunch-after", "4294967296"}, std::nullopt, {"4294967296"}},
      {"largest", {"--relaunch-after", "4294967295"}, 4294967295u, {}},
      {"eleven digits", {"--relaunch-after", "12345678901"}, std::nullopt, {"12345678901"}},
      {"letters", {"--relaunch-after", "abc", "--background"}, std::nullopt, {"abc", "--background"}},
      {"blank value", {"--relaunch-after", " 42"}, std::nullopt, {" 42"}},
      {"lone quote", {"--relaunch-after", "\""}, std::nullopt, {"\""}},
      {"pair last", {"--background", "--relaunch-after", "4242"}, 4242, {"--background"}},
      {"option last", {"--background", "--relaunch-after"}, std::nullopt, {"--background"}},
      {"other letter case", {"--Relaunch-After", "4242"}, std::nullopt, {"--Relaunch-After", "4242"}},
      {"with a value attached", {"--relaunch-after=4242"}, std::nullopt, {"--relaunch-after=4242"}},
      {"later pair wins", {"--relaunch-after", "1", "x", "--relaunch-after", "2"}, 2u, {"x"}},
      {"option as the value", {"--relaunch-after", "--relaunch-after", "7"}, 7u, {}},
      {"kept as given",
       {"C:\\a b\\c.txt", "\"quoted path\"", "", "two  blanks", "\xff\xfe not UTF-8"},
       std::nullopt,
       {"C:\\a b\\c.txt", "\"quoted path\"", "", "two  blanks", "\xff\xfe not UTF-8"}},
  };
  for (const Case& c : cases) {
    const RelaunchRequest request = ParseRelaunchAfter(c.arguments);
    EXPECT_EQ(request.has_pid, c.pid.has_value()) << c.name;
    EXPECT_EQ(request.pid, c.pid.value_or(0)) << c.name;
    EXPECT_EQ(request.forwarded_arguments, c.forwarded) << c.name;
  }
}

// An install root with version folders, a pointer file and the previous
// installation's files, as a table row sets them up.
struct Install {
  struct Folder {
    std::string name;
    bool marker = true;
    bool program = true;
  };
  std::vector<Folder> folders = {};
  std::optional<std::string> pointer = std::nullopt;
  bool pointer_unreadable = false;
  bool legacy_program = false;
  bool legacy_runtime = false;
  bool setup_running = false;

  Install Versions(std::vector<Folder> listed) const {
    Install next = *this;
    next.folders = std::move(listed);
    return next;
  }
  Install Pointer(std::string bytes) const {
    Install next = *this;
    next.pointer = std::move(bytes);
    return next;
  }
  Install UnreadablePointer() const {
    Install next = *this;
    next.pointer_unreadable = true;
    return next;
  }
  Install Legacy(bool program, bool runtime) const {
    Install next = *this;
    next.legacy_program = program;
    next.legacy_runtime = runtime;
    return next;
  }
  Install SetupRunning() const {
    Install next = *this;
    next.setup_running = true;
    return next;
  }

  void ApplyTo(FakeLauncherShell& shell) const {
    for (const Folder& folder : folders) shell.AddVersionFolder(kRoot, folder.name, folder.marker, folder.program);
    if (pointer) shell.files["/opt/O/current"] = *pointer;
    if (pointer_unreadable) shell.unreadable_files.insert("/opt/O/current");
    if (legacy_program) shell.files["/opt/O/legacy-ovelin_dareduziv"] = "program";
    if (legacy_runtime) shell.files["/opt/O/libuiruntime.so"] = "library";
    if (setup_running) shell.files_in_use.insert("/opt/O/setup.lock");
  }
};

TEST(RunLauncher, ChoosesTheVersionToStart) {
  struct Case {
    const char* name;
    Install install;
    // The program started, or the error's reason line.
    std::string started;
    std::string error;
  };
  const std::string padded = "1.2.0" + std::string(65, ' ');
  const std::string worded = "1.2.0 and more" + std::string(56, ' ');
  const Case cases[] = {
      {"newest by number", Install{}.Versions({{"1.2.0"}, {"1.10.0"}}), "/opt/O/app/1.10.0/ovelin_dareduziv", ""},
      {"pointer wins over newer",
       Install{}.Versions({{"1.2.0"}, {"1.10.0"}}).Pointer("1.2.0"),
       "/opt/O/app/1.2.0/ovelin_dareduziv",
       ""},
      {"pointer to an absent version",
       Install{}.Versions({{"1.2.0"}, {"1.10.0"}}).Pointer("1.3.0"),
       "/opt/O/app/1.10.0/ovelin_dareduziv",
       ""},
      {"pointer to an incomplete version",
       Install{}.Versions({{"1.2.0"}, {"1.10.0"}, {"1.3.0", true, false}}).Pointer("1.3.0"),
       "/opt/O/app/1.10.0/ovelin_dareduziv",
       ""},
      {"pointer with byte-order mark and line end",
       Install{}.Versions({{"1.2.0"}, {"1.10.0"}}).Pointer("\xEF\xBB\xBF 1.2.0\r\n"),
       "/opt/O/app/1.2.0/ovelin_dareduziv",
       ""},
      {"70-byte pointer with blanks", Install{}.Versions({{"1.2.0"}, {"1.10.0"}}).Pointer(padded),
       "/opt/O/app/1.2.0/ovelin_dareduziv", ""},
      {"70-byte pointer with trailing words", Install{}.Versions({{"1.2.0"}, {"1.10.0"}}).Pointer(worded),
       "/opt/O/app/1.10.0/ovelin_dareduziv", ""},
      {"pointer with a NUL",
       Install{}.Versions({{"1.2.0"}, {"1.10.0"}}).Pointer(std::string("1.2.0\0", 6)),
       "/opt/O/app/1.10.0/ovelin_dareduziv",
       ""},
      {"empty pointer", Install{}.Versions({{"1.2.0"}, {"1.10.0"}}).Pointer(""), "/opt/O/app/1.10.0/ovelin_dareduziv",
       ""},
      {"unreadable pointer",
       Install{}.Versions({{"1.2.0"}, {"1.10.0"}}).Pointer("1.2.0").UnreadablePointer(),
       "/opt/O/app/1.10.0/ovelin_dareduziv",
       ""},
      {"marker alone is incomplete", Install{}.Versions({{"1.2.0"}, {"1.10.0", true, false}}),
       "/opt/O/app/1.2.0/ovelin_dareduziv", ""},
      {"program alone is incomplete", Install{}.Versions({{"1.2.0"}, {"1.10.0", false, true}}),
       "/opt/O/app/1.2.0/ovelin_dareduziv", ""},
      {"other names skipped", Install{}.Versions({{"latest"}, {"1.2"}, {"."}, {".."}, {"1.2.3.4"}, {"1.0.0"}}),
       "/opt/O/app/1.0.0/ovelin_dareduziv", ""},
      {"previous installation",
       Install{}.Legacy(true, true),
       "/opt/O/legacy-ovelin_dareduziv",
       ""},
      {"previous installation without its runtime", Install{}.Legacy(true, false), "",
       "No complete application version was found in /opt/O."},
      {"runtime without the previous program", Install{}.Legacy(false, true), "",
       "No complete application version was found in /opt/O."},
      {"previous installation while setup runs",
       Install{}.Legacy(true, true).SetupRunning(),
       "",
       "No complete application version was found in /opt/O."},
      {"nothing installed", Install{}, "", "No complete application version was found in /opt/O."},
      {"only incomplete versions, no setup", Install{}.Versions({{"1.0.0", true, false}}), "",
       "No complete application version was found in /opt/O."},
  };
  for (const Case& c : cases) {
    FakeLauncherShell shell;
    c.install.ApplyTo(shell);
    const int code = RunLauncher(shell, {});
    if (!c.started.empty()) {
      EXPECT_EQ(code, 0) << c.name;
      ASSERT_EQ(shell.launches.size(), 1u) << c.name;
      EXPECT_EQ(shell.launches[0].program, c.started) << c.name;
      EXPECT_TRUE(shell.errors.empty()) << c.name;
    } else {
      EXPECT_EQ(code, 1) << c.name;
      EXPECT_TRUE(shell.launches.empty()) << c.name;
      EXPECT_EQ(shell.errors, std::vector<std::string>{ErrorText(c.error)}) << c.name;
    }
    // Nothing here waits: there is no setup holding its lock over only
    // incomplete folders.
    EXPECT_TRUE(shell.sleeps.empty()) << c.name;
  }
}

// A folder is tested under its parsed version's name: 01.2.3 is complete
// through the files of 1.2.3, and only through them.
TEST(RunLauncher, FolderTestedUnderItsParsedName) {
  FakeLauncherShell shell;
  shell.AddVersionFolder(kRoot, "1.0.0", true, true);
  shell.AddVersionFolder(kRoot, "01.2.3", true, true);
  EXPECT_EQ(RunLauncher(shell, {}), 0);
  ASSERT_EQ(shell.launches.size(), 1u);
  EXPECT_EQ(shell.launches[0].program, "/opt/O/app/1.0.0/ovelin_dareduziv");

  shell.launches.clear();
  shell.files["/opt/O/app/1.2.3/.complete"] = "";
  shell.files["/opt/O/app/1.2.3/ovelin_dareduziv"] = "program";
  EXPECT_EQ(RunLauncher(shell, {}), 0);
  ASSERT_EQ(shell.launches.size(), 1u);
  EXPECT_EQ(shell.launches[0].program, "/opt/O/app/1.2.3/ovelin_dareduziv");
  EXPECT_EQ(shell.launches[0].working_folder, "/opt/O/app/1.2.3");
}

TEST(RunLauncher, WorkingFolderAndArguments) {
  FakeLauncherShell version;
  version.AddVersionFolder(kRoot, "1.4.2", true, true);
  EXPECT_EQ(RunLauncher(version, {"--relaunch-after", "4242", "--background"}), 0);
  ASSERT_EQ(version.launches.size(), 1u);
  EXPECT_EQ(version.launches[0].working_folder, "/opt/O/app/1.4.2");
  EXPECT_EQ(version.launches[0].arguments, Arguments{"--background"});

  FakeLauncherShell legacy;
  Install{}.Legacy(true, true).ApplyTo(legacy);
  EXPECT_EQ(RunLauncher(legacy, {"a b", "--show-inactive"}), 0);
  ASSERT_EQ(legacy.launches.size(), 1u);
  EXPECT_EQ(legacy.launches[0].working_folder, "/opt/O");
  EXPECT_EQ(legacy.launches[0].arguments, (Arguments{"a b", "--show-inactive"}));
}

TEST(RunLauncher, ErrorTextsExactly) {
  // The launcher's own path unreadable, or without a folder.
  for (const char* path : {"", "ovelin_dareduziv", "/ovelin_dareduziv"}) {
    FakeLauncherShell shell;
    shell.executable_path = path;
    EXPECT_EQ(RunLauncher(shell, {}), 1) << path;
    EXPECT_EQ(shell.errors, std::vector<std::string>{
                                "Ovelin Dareduziv could not start.\n\nThe launcher could not locate its install "
                                "folder.\n\nReinstall Ovelin Dareduziv, or contact your IT administrator."})
        << path;
  }

  FakeLauncherShell none;
  EXPECT_EQ(RunLauncher(none, {}), 1);
  EXPECT_EQ(none.errors, std::vector<std::string>{
                             "Ovelin Dareduziv could not start.\n\nNo complete application version was found in "
                             "/opt/O.\n\nReinstall Ovelin Dareduziv, or contact your IT administrator."});

  FakeLauncherShell refused;
  refused.AddVersionFolder(kRoot, "1.2.3", true, true);
  refused.refused_programs["/opt/O/app/1.2.3/ovelin_dareduziv"] = 13;
  EXPECT_EQ(RunLauncher(refused, {}), 1);
  EXPECT_EQ(refused.errors, std::vector<std::string>{
                                "Ovelin Dareduziv could not start.\n\nVersion 1.2.3 failed to start (error "
                                "13).\n\nReinstall Ovelin Dareduziv, or contact your IT administrator."});

  FakeLauncherShell legacy;
  Install{}.Legacy(true, true).ApplyTo(legacy);
  legacy.refused_programs["/opt/O/legacy-ovelin_dareduziv"] = 8;
  EXPECT_EQ(RunLauncher(legacy, {}), 1);
  EXPECT_EQ(legacy.errors, std::vector<std::string>{
                               "Ovelin Dareduziv could not start.\n\nThe previous version failed to start (error "
                               "8).\n\nReinstall Ovelin Dareduziv, or contact your IT administrator."});
}

// A start the system refuses ends in the box that names it, also with
// other complete versions and the previous installation beside it.
TEST(RunLauncher, ARefusedStartShowsTheBoxAndStopsThere) {
  FakeLauncherShell shell;
  Install{}.Versions({{"1.2.0"}, {"1.10.0"}, {"1.3.0"}}).Pointer("1.3.0").Legacy(true, true).ApplyTo(shell);
  shell.refused_programs["/opt/O/app/1.3.0/ovelin_dareduziv"] = 8;
  EXPECT_EQ(RunLauncher(shell, {"--background"}), 1);
  ASSERT_EQ(shell.launches.size(), 1u);
  EXPECT_EQ(shell.launches[0].program, "/opt/O/app/1.3.0/ovelin_dareduziv");
  EXPECT_EQ(shell.errors, std::vector<std::string>{ErrorText("Version 1.3.0 failed to start (error 8).")});
}

TEST(RunLauncher, WaitsForTheRelaunchingProcess) {
  // The process ends 30 s after the launcher started: the program starts
  // after it.
  FakeLauncherShell shell;
  shell.AddVersionFolder(kRoot, "1.0.0", true, true);
  shell.process_ends_at[4242] = 30000;
  EXPECT_EQ(RunLauncher(shell, {"--relaunch-after", "4242"}), 0);
  ASSERT_EQ(shell.launches.size(), 1u);
  EXPECT_EQ(shell.launches[0].at_ms, 30000u);
  EXPECT_FALSE(shell.ProcessRuns(4242));

  // One still running after 60 s: the launcher goes on beside it.
  FakeLauncherShell slow;
  slow.AddVersionFolder(kRoot, "1.0.0", true, true);
  slow.process_ends_at[4242] = 90000;
  EXPECT_EQ(RunLauncher(slow, {"--relaunch-after", "4242"}), 0);
  ASSERT_EQ(slow.launches.size(), 1u);
  EXPECT_EQ(slow.launches[0].at_ms, 60000u);
  EXPECT_TRUE(slow.ProcessRuns(4242));

  // An id that cannot be opened, or none given: no wait.
  for (const Arguments& arguments : {Arguments{"--relaunch-after", "77"}, Arguments{"--relaunch-after", "abc"}}) {
    FakeLauncherShell gone;
    gone.AddVersionFolder(kRoot, "1.0.0", true, true);
    EXPECT_EQ(RunLauncher(gone, arguments), 0);
    ASSERT_EQ(gone.launches.size(), 1u);
    EXPECT_EQ(gone.launches[0].at_ms, 0u);
    EXPECT_TRUE(gone.errors.empty());
  }
}

TEST(RunLauncher, WaitsWhileSetupUnpacksTheFirstVersion) {
  struct Case {
    const char* name;
    // When setup completes the version (0: never) and lets go of its lock
    // (0: never).
    std::uint64_t completed_at;
    std::uint64_t lock_released_at;
    bool lock_held = true;
    // When the launcher stops waiting, and what it starts then.
    std::uint64_t stopped_at;
    bool starts_version;
  };
  const Case cases[] = {
      {"completed after 1 s", 1000, 0, true, 1000, true},
      {"completed between two polls", 1100, 0, true, 1250, true},
      {"setup ends without completing", 0, 750, true, 750, false},
      {"setup never ends", 0, 0, true, 120000, false},
      {"lock present but not held", 1000, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    FakeLauncherShell shell;
    shell.AddVersionFolder(kRoot, "2.0.0", false, true);
    shell.files["/opt/O/setup.lock"] = "";
    if (c.lock_held) shell.files_in_use.insert("/opt/O/setup.lock");
    if (c.completed_at != 0) shell.At(c.completed_at, [&shell] { shell.files["/opt/O/app/2.0.0/.complete"] = ""; });
    if (c.lock_released_at != 0) shell.At(c.lock_released_at, [&shell] { shell.files_in_use.clear(); });

    const int code = RunLauncher(shell, {});
    EXPECT_EQ(shell.now_ms, c.stopped_at) << c.name;
    for (const std::uint32_t sleep : shell.sleeps) EXPECT_EQ(sleep, 250u) << c.name;
    EXPECT_EQ(shell.sleeps.size(), c.stopped_at / 250 + (c.stopped_at % 250 != 0 ? 1 : 0)) << c.name;
    if (c.starts_version) {
      EXPECT_EQ(code, 0) << c.name;
      ASSERT_EQ(shell.launches.size(), 1u) << c.name;
      EXPECT_EQ(shell.launches[0].program, "/opt/O/app/2.0.0/ovelin_dareduziv") << c.name;
    } else {
      EXPECT_EQ(code, 1) << c.name;
      EXPECT_EQ(shell.errors, std::vector<std::string>{ErrorText("No complete application version was found in "
                                                                 "/opt/O.")})
          << c.name;
    }
  }
}

TEST(SelectLaunchVersion, CandidateTable) {
  const AppVersion v120{1, 2, 0};
  const AppVersion v1100{1, 10, 0};
  EXPECT_EQ(SelectLaunchVersion(std::nullopt, {}), std::nullopt);
  EXPECT_EQ(SelectLaunchVersion(v120, {{v120, false}}), std::nullopt);
  EXPECT_EQ(SelectLaunchVersion(std::nullopt, {{v1100, true}, {v120, true}}), v1100);
  EXPECT_EQ(SelectLaunchVersion(v120, {{v1100, true}, {v120, true}}), v120);
  EXPECT_FALSE(AllCandidatesIncomplete({}));
  EXPECT_TRUE(AllCandidatesIncomplete({{v120, false}}));
  EXPECT_FALSE(AllCandidatesIncomplete({{v120, false}, {v1100, true}}));
}

}  // namespace
}  // namespace ovelin::launcher
