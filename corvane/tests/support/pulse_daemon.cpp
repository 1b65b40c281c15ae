/*
 * Runs a private pulseaudio child process and prepares what tests play into it or record from it.
 * start() writes a script into a fresh temporary folder, spawns the daemon on it and fills
 * `server_` once the socket exists. settle() and PulseClientScope then pass that address to
 * clients through PULSE_SERVER. stop() goes by `pid_` and `dir_` to see what is left to undo, so
 * it also cleans up after a start that failed halfway.
 */
#include "corvane/tests/support/pulse_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "corvane/tests/support/subprocess.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace corvane::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls `ready` until it holds or `limit` passes.
template <class F>
bool wait_until(F ready, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!ready()) {
    // The deadline is checked after `ready`, so even a zero limit gives the condition one try.
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

std::string PulseDaemon::start() {
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/corvane-pulse.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return "no private runtime folder";
  dir_ = pattern;
  {
    std::ofstream script(dir_ / "default.pa");
    script << "load-module module-null-sink sink_name=corvane_null\n"
              "load-module module-native-protocol-unix auth-anonymous=1\n"
              "set-default-source corvane_null.monitor\n";
  }
  // Root may run a per-user daemon when it neither forks nor exits idle;
  // everything it writes stays in the private folder.
  const std::string script = (dir_ / "default.pa").string();
  std::vector<std::string> args = {"pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                                   "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"};
  std::vector<std::string> env = {"HOME=" + dir_.string(), "XDG_RUNTIME_DIR=" + dir_.string(),
                                  "PULSE_RUNTIME_PATH=" + (dir_ / "pulse").string(),
                                  "PULSE_STATE_PATH=" + (dir_ / "state").string()};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);

  // These pointers refer to the characters inside `args` and `env`; neither vector may change
  // between here and the spawn. Both lists end in the null pointer that posix_spawnp requires.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (dir_ / "daemon.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open: descriptor 2 becomes a copy of the log file now on 1, and the two share
  // one write position.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // Without a child, -1 keeps stop() from signalling a meaningless pid.
    pid_ = -1;
    return "pulseaudio could not be started";
  }
  const fs::path socket = dir_ / "pulse" / "native";
  bool exited = false;
  const bool up = wait_until(
      [&] {
        int status = 0;
        // An early exit ends the wait at once instead of using up the ten seconds. This call also
        // reaps the child, after which the system may reuse its number, so `pid_` has to be
        // dropped below. On a plain timeout `pid_` stays set and stop() still ends the daemon.
        if (waitpid(pid_, &status, WNOHANG) == pid_) exited = true;
        return exited || fs::exists(socket);
      },
      std::chrono::seconds(10));
  if (exited) pid_ = -1;
  if (!up || exited) return "pulseaudio did not come up (see its log in a kept run)";
  server_ = "unix:" + socket.string();
  return {};
}

void PulseDaemon::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // The polling waitpid both detects the exit and reaps the child. After SIGKILL, which cannot
    // be caught, a blocking wait is enough.
    if (!wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    // An empty path makes a second stop(), such as the destructor's after an explicit call, do
    // nothing.
    dir_.clear();
  }
}

bool PulseDaemon::settle(std::chrono::milliseconds bound) const {
  const std::string shell = find_on_path("sh");
  if (server_.empty() || shell.empty() || find_on_path("parec").empty()) return false;
  tests::Environment env = tests::current_environment();
  env["PULSE_SERVER"] = server_;
  // parec ends on the broken pipe once head has its bytes.
  tests::RunningProcess record(
      shell,
      {"-c", "parec --raw --format=s16le --rate=16000 --channels=1 --latency-msec=10 | head -c 64 >/dev/null; "
             "echo settled"},
      env);
  return record.wait_for_output(tests::Stream::out, "settled", bound);
}

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    // For "/usr/bin:/bin", 13 characters long, `end` is 8 and then 13, clamped from npos; `at`
    // becomes 9 and then 14, which ends the loop. Empty entries are skipped.
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(at, end - at)) / program;
    std::error_code ec;
    if (end > at && fs::is_regular_file(candidate, ec)) return candidate.string();
    at = end + 1;
  }
  return {};
}

void write_room_noise(const fs::path& path, int seconds) {
  // The fixed seed repeats the same noise on every run.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> step(-4, 4);
  const std::uint32_t samples = 16000U * static_cast<std::uint32_t>(seconds);
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  out << "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36. Two seconds are 32000 samples, so 64000 data bytes and 64036
  // here.
  u32(36 + samples * 2);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(16000);
  // Bytes per second: 16000 samples of 2 bytes each on one channel.
  u32(32000);
  u16(2);
  u16(16);
  out << "data";
  u32(samples * 2);
  // The casts keep the two's complement bits: -4 becomes 0xfffc and is written as fc ff.
  for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(step(random))));
}

PulseClientScope::PulseClientScope(const PulseDaemon& daemon) {
  if (const char* previous = std::getenv("PULSE_SERVER")) {
    had_server_ = true;
    // Copied before the setenv below, which may invalidate the pointer getenv returned.
    previous_server_ = previous;
  }
  setenv("PULSE_SERVER", daemon.server().c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

PulseClientScope::~PulseClientScope() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  // A variable that was unset is removed again, not left behind as an empty one.
  if (had_server_) {
    setenv("PULSE_SERVER", previous_server_.c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }
}

}  // namespace corvane::test
