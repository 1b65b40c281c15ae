#include "runner/tests/support/desktop_run_re_press.h"

#include <signal.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "devproxy/scripted_faults.h"
#include "runner/tests/integration/host_program.h"

namespace runner::testing {

namespace {

using namespace std::chrono_literals;

// A hang guard only: each wait ends as soon as what it waits for came.
constexpr std::chrono::milliseconds kStopDeadline = 120s;
// The recognition's routes a slow backend answers late.
const char* const kSlowPaths[] = {"/v1/tarvik/dareduziv/spellcheck", "/v1/tarvik/dareduziv/llm/pre_inject_format"};
// The stretch WAVs start with this much silence; the second press's speech
// starts this soon after its press.
constexpr std::chrono::milliseconds kLeadIn = 1500ms;
constexpr std::chrono::milliseconds kSpeechAfterPress = 300ms;

// Stops the target at once and lets it go on after `frozen`, at the latest
// when it goes out of scope.
class FrozenTarget {
 public:
  FrozenTarget(std::int64_t pid, std::chrono::milliseconds frozen) : pid_(static_cast<pid_t>(pid)) {
    if (frozen <= 0ms || pid_ <= 0) return;
    stopped_ = ::kill(pid_, SIGSTOP) == 0;
    clock_.start();
    frozen_ = frozen;
  }
  ~FrozenTarget() { resume(); }
  FrozenTarget(const FrozenTarget&) = delete;
  FrozenTarget& operator=(const FrozenTarget&) = delete;

  // Lets it go on once its time has come.
  void follow() {
    if (stopped_ && clock_.elapsed() >= frozen_.count()) resume();
  }
  void resume() {
    if (!stopped_) return;
    stopped_ = false;
    ::kill(pid_, SIGCONT);
  }

 private:
  pid_t pid_;
  bool stopped_ = false;
  QElapsedTimer clock_;
  std::chrono::milliseconds frozen_{0};
};

// The user's own pace between two moments of the round (the gap, not a
// wait for anything): the program's events go on meanwhile.
void spend(std::chrono::milliseconds pause, FrozenTarget& target) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < pause.count()) {
    target.follow();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::vector<RePressRound> rePressRounds() {
  return {
      {.gap = 50ms, .frozen = 1500ms, .slow = 0ms},
      {.gap = 150ms, .frozen = 0ms, .slow = 400ms},
      {.gap = 300ms, .frozen = 1000ms, .slow = 150ms},
      {.gap = 800ms, .frozen = 500ms, .slow = 250ms},
  };
}

std::string scriptStretch(const std::string& script, std::size_t index) {
  std::istringstream lines(script);
  std::string head;
  std::string stretch;
  std::size_t seen = 0;
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "stretch") {
      ++seen;
      found = seen == index + 1;
      if (found) stretch += line + "\n";
      continue;
    }
    if (seen == 0) {
      head += line + "\n";
    } else if (found) {
      stretch += line + "\n";
    }
  }
  return stretch.empty() ? std::string() : head + stretch;
}

bool writeSoonerWav(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::chrono::milliseconds dropped) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  std::uint32_t rate = 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = le32(bytes, at + 4);
    if (id == "fmt " && at + 16 <= bytes.size()) rate = le32(bytes, at + 12);
    if (id == "data") {
      if (rate == 0 || at + 8 + size > bytes.size()) return false;
      const std::size_t wanted = static_cast<std::size_t>(rate) * 2 * static_cast<std::size_t>(dropped.count()) / 1000;
      const std::size_t cut = std::min<std::size_t>(size, wanted - (wanted % 2));
      std::string out = bytes.substr(0, at + 8) + bytes.substr(at + 8 + cut, size - cut);
      putLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
      putLe32(out, at + 4, static_cast<std::uint32_t>(size - cut));
      std::ofstream written(to, std::ios::binary | std::ios::trunc);
      written << out;
      return static_cast<bool>(written);
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

std::string runRePress(const RePressRun& run) {
  const std::string first = scriptStretch(run.script, 0);
  const std::string second = scriptStretch(run.script, 1);
  if (first.empty() || second.empty() || !scriptStretch(run.script, 2).empty()) {
    return "the re-press passage must have two stretches, one a press";
  }
  const std::filesystem::path sooner = run.work / "passage" / "re-press-second-sooner.wav";
  if (!writeSoonerWav(run.stretchWav(2), sooner, kLeadIn - kSpeechAfterPress)) {
    return "the second stretch's audio could not be made to start sooner";
  }
  const std::vector<RePressRound> rounds = rePressRounds();
  for (std::size_t n = 0; n < rounds.size(); ++n) {
    const RePressRound& round = rounds[n];
    const std::string name = "round " + std::to_string(n + 1) + " (gap " + std::to_string(round.gap.count()) +
                             " ms, field stopped " + std::to_string(round.frozen.count()) + " ms, replies " +
                             std::to_string(round.slow.count()) + " ms late)";
    std::printf("Re-press %s\n", name.c_str());
    if (n > 0 && !run.clearField()) return name + ": the field could not be emptied";
    for (const char* path : kSlowPaths) {
      if (round.slow > 0ms) {
        run.faults.set(path, corvane::tools::ScriptedFault{.status = std::nullopt, .detail = {}, .delay = round.slow});
      } else {
        run.faults.clear(path);
      }
    }
    run.replay(first);
    const long long stopsBefore = run.stops();
    if (const std::string pressed = run.press(); !pressed.empty()) return name + ": " + pressed;
    run.mark("first press down");
    if (const std::string played = run.play(run.stretchWav(1), {}); !played.empty()) return name + ": " + played;
    run.release();
    FrozenTarget target(run.targetPid, round.frozen);
    run.mark("first press up (0.3 s after its last word)" +
             std::string(round.frozen > 0ms ? ", gtk_field stopped" : ""));
    // The first press's socket is open: the next one opened hears the
    // second stretch.
    run.replay(second);
    spend(round.gap, target);
    if (const std::string pressed = run.press(); !pressed.empty()) return name + ": " + pressed;
    run.mark("second press down");
    if (const std::string played = run.play(sooner, [&target] { target.follow(); }); !played.empty()) {
      return name + ": " + played;
    }
    target.follow();
    run.release();
    run.mark("second press up");
    spend(0ms, target);
    if (!waitUntil(
            [&] {
              target.follow();
              return run.stops() >= stopsBefore + 2;
            },
            kStopDeadline)) {
      return name + ": the program did not report both dictations stopped";
    }
    target.resume();
    if (const std::string wrong = run.awaitText(run.expected, stopsBefore + 1); !wrong.empty()) {
      return name + ": " + wrong;
    }
    run.mark(name + " typed as expected");
  }
  for (const char* path : kSlowPaths) run.faults.clear(path);
  return {};
}

}  // namespace runner::testing
