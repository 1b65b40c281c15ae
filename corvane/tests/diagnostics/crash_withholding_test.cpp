// No dictated word reaches a crash report through any reportable logger or
// task group of the engine, however a line quotes a failure that carries
// the word: whole or clipped inside its `catch`, quoted, as a warning's
// breadcrumb, kept past the `catch`, or as a failed task's line. The
// loggers are read from the engine's sources, so a new one is covered as
// it appears. And the engine's lines that quote dictated words outside any
// failure (turn heads, held commands) reach no report either.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/diagnostics/crash_scrub.h"
#include "corvane/intake/command_hold.h"
#include "corvane/preinject/format_outcome.h"
#include "corvane/session/engine_turn_heads.h"
#include "corvane/turns/commit_turns.h"
#include "corvane/tests/fakes/buffer_timers_rig.h"
#include "corvane/tests/support/crash_probe.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The marker searched for in the raw envelopes. It is also a part of "Metoprolols", so one search
// finds both forms.
constexpr const char* kWord = "Metoprolol";
const std::string kFailureText = std::string("no casing entry for '") + kWord + "'";
// Quoted, its line break is escaped: the line no longer holds the message.
const std::string kTwoLineFailureText = std::string("no casing entry\nfor '") + kWord + "'";

// Every logger name the engine's own sources spell out ("corvane.<...>").
std::set<std::string> engine_logger_names() {
  std::set<std::string> names;
  // The name must be a whole string literal: a letter or underscore after "corvane.", then small
  // letters, digits, underscores or dots up to the closing quote. A bare "corvane." does not
  // match, and the group leaves out the quotes.
  const std::regex literal("\"(corvane\\.[a-z_][a-z0-9_.]*)\"");
  const fs::path root(CORVANE_SOURCE_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Taken relative to the root and with forward slashes, so the folder prefixes below compare
    // the same on any platform.
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    if (relative.starts_with("tests/") || relative.starts_with("tools/")) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    // Named, not a temporary, because the regex iterators point into this text while the loop
    // runs.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) names.insert((*it)[1]);
  }
  return names;
}

const std::vector<std::string>& reportable_logger_names() {
  // Built on the first call and kept, so the source tree is read once however many tests ask.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> reportable;
    for (const std::string& name : engine_logger_names()) {
      if (!carries_sensitive_text(name)) reportable.push_back(name);
    }
    return reportable;
  }();
  return names;
}

// One way a line can carry a failure's text.
struct Route {
  const char* name;
  // Receives the logger under test, so each route can be run again for every reportable name.
  std::function<void(const base::log::Logger&)> log;
};

// The body runs inside the handler, so the failure is still the current exception while the line
// is logged. That is the difference from the route that logs after its `catch`.
template <class Body>
void while_failing(const Body& body, const std::string& text = kFailureText) {
  try {
    throw std::out_of_range(text);
  } catch (const std::exception& e) {
    body(e);
  }
}

std::vector<Route> routes() {
  return {
      {"whole in its catch",
       [](const base::log::Logger& log) {
         while_failing([&](const std::exception& e) { log.error("Casing failed: {}", e.what()); });
       }},
      {"clipped in its catch",
       [](const base::log::Logger& log) {
         // The 400 dots make the message long, and the word stands ahead of them, near the start.
         while_failing([&](const std::exception& e) { log.error("Casing failed (clipped): {}", base::log_clip(e.what())); },
                       kFailureText + std::string(400, '.'));
       }},
      {"quoted in its catch",
       [](const base::log::Logger& log) {
         while_failing([&](const std::exception& e) { log.error("Casing failed (quoted): {}", base::repr_text(e.what())); },
                       kTwoLineFailureText);
       }},
      {"a warning in its catch",
       [](const base::log::Logger& log) {
         while_failing([&](const std::exception& e) { log.warning("Casing retried: {}", base::repr_text(e.what())); },
                       kTwoLineFailureText);
       }},
      {"kept past its catch",
       [](const base::log::Logger& log) {
         // Outside the handler there is no current exception any more, so the failure is kept in a
         // pointer and handed to `log_failure` along with the line.
         std::exception_ptr failure;
         try {
           throw std::out_of_range(kFailureText);
         } catch (...) {
           failure = std::current_exception();
         }
         log.log_failure(base::log::Level::error, failure, "Casing failed later: {}", base::failure_message(failure));
       }},
      {"a failed task of a group",
       [](const base::log::Logger& log) {
         boost::asio::io_context loop;
         // The group is given the logger's name, so the line about its failed task is logged under
         // the name being tested.
         base::TaskGroup group(loop.get_executor(), "dispatch", log.name());
         group.spawn("dispatch", [](base::CancelToken) -> boost::asio::awaitable<void> {
           throw std::out_of_range(kFailureText);
           // Not reached, but its presence makes the lambda a coroutine. Without it the exception
           // would be thrown by the call itself, not by the running task.
           co_return;
         });
         const auto deadline = std::chrono::steady_clock::now() + 20s;
         while (group.size() > 0 && std::chrono::steady_clock::now() < deadline) loop.run_one_for(100ms);
         // A task still running would have logged nothing yet. This assertion leaves the lambda
         // alone, not the test around it.
         ASSERT_EQ(group.size(), 0u);
       }},
  };
}

TEST(CrashWithholding, TheEngineSpellsOutItsReportableLoggers) {
  // Checks the scan itself: if the folder or the pattern were wrong, the list would shrink and the
  // next test would cover less without failing.
  const std::vector<std::string>& names = reportable_logger_names();
  for (const char* known : {"corvane.engine", "corvane.stt", "corvane.ws_server", "corvane.main",
                            "corvane.client_command_router", "corvane.recorder"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;
  }
  for (const char* sensitive : {"corvane.engine_text", "corvane.commit"}) {
    EXPECT_EQ(std::find(names.begin(), names.end(), sensitive), names.end()) << sensitive;
  }
}

TEST(CrashWithholding, NoReportableLoggerOrGroupSendsADictatedWord) {
  const std::vector<std::string>& names = reportable_logger_names();
  // An empty list would let the loops below pass without checking anything.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const base::log::Logger log(name);
    for (const Route& route : routes()) {
      SCOPED_TRACE(name + ": " + route.name);
      // A new probe for each route, made before the line is logged, so what it holds comes from
      // this one line.
      test::CrashProbe probe;
      route.log(log);
      const std::vector<std::string> sent = probe.envelopes();
      // The line was reported (an event, or a breadcrumb riding in the
      // probe's closing event), only without the word.
      bool reported = false;
      for (const std::string& envelope : sent) {
        // Searches the raw envelope, so the word is found in whatever field it might ride.
        EXPECT_EQ(envelope.find(kWord), std::string::npos) << envelope;
        const base::Json event = test::event_of(envelope);
        // An error shows up as an event whose logger is the name; a warning shows up further down
        // as a crumb whose category is the name. Either one is enough.
        reported = reported || event.value("logger", "") == name;
        for (const base::Json& crumb : event.value("breadcrumbs", base::Json::object()).value("values", base::Json::array())) {
          reported = reported || crumb.value("category", "") == name;
        }
      }
      // Without this, a reporter that dropped the line altogether would pass the search for the
      // word.
      EXPECT_TRUE(reported);
    }
  }
}

// The engine's turn-head lines quote the head and the words after it.
TEST(CrashWithholding, ATurnHeadLineReachesNoReport) {
  CommitTurns turns;
  TurnHeadLedger ledger;
  TurnStart start{turns, ledger};
  EngineTurnHeads heads(ledger, start, [] { return false; });
  struct Case {
    const char* name;
    std::string status;
    std::u32string reply;
  };
  // Two ways to reach the warning: no verdict came in time, or the reply was fine but its first
  // word is not the committed one.
  const Case cases[] = {
      {"not judged", "timeout", U""},
      {"another word", "ok", U"Metoprolols twice daily"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CrashProbe probe;
    // Shows that the line was really logged; an empty probe would prove nothing if the engine had
    // stayed silent.
    base::log::Capture capture;
    InjectCommit commit;
    commit.commit_id = "k_1";
    commit.final_text = U"Metoprolol";
    commit.turn_order = 1;
    commit.carries_turn_head = true;
    FormatOutcome outcome;
    outcome.status = c.status;
    outcome.backend = "vestrel_qwen";
    outcome.text = c.reply;
    heads.decide_lone_head(commit, U"twice daily", outcome);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, base::log::Level::warning);
    // Compared with an empty list instead of a count, so a failure prints the envelopes that carry
    // the word.
    EXPECT_EQ(probe.carrying(kWord), std::vector<std::string>{});
  }
}

// The command hold's lines quote the held words; a failed hold quotes its
// failure.
struct HoldRig final : test::BufferTimersRig {
  // Sets up a hold with a window of 1200 ms on the rig's own clock, so the tests pass the window
  // by advancing that clock.
  HoldRig() : BufferTimersRig(Options{.seed_from_registry = true}) {
    hold = std::make_unique<CommandHold>(CommandHold::Setup{
        .manager = &manager,
        .detector = &detector,
        .tasks = &tasks,
        .clock = clock.clock(),
        .window_ms = [] { return std::int64_t{1200}; },
        .multi_word_phrases = [this] { return registry->get_multi_word_phrases(); },
        .commit = [this](BoundaryKind kind) { committer.dispatch_or_commit_direct(kind); },
    });
  }
  // The body runs before any member is destroyed, so the tasks are cancelled and settled while
  // `hold` still exists.
  ~HoldRig() override {
    tasks.cancel_all();
    clock.settle();
  }
  // Takes the commit and does nothing with it, or fails with the text that carries the word, which
  // makes the hold's task fail.
  void accept(InjectCommit) override {
    if (refuse) throw std::out_of_range(kFailureText);
  }
  // The text goes into the buffer before the hold is scheduled for the same words. Advancing 2500
  // ms passes the 1200 ms window, and settling lets the hold's task finish before the caller looks
  // at the log.
  void hold_final(std::u32string_view text) {
    manager.append_token(text, true);
    SttToken token;
    token.text = std::u32string(text);
    token.is_final = true;
    token.turn_order = 1;
    hold->schedule(token);
    clock.advance(2500);
    clock.settle();
  }

  std::unique_ptr<CommandHold> hold;
  bool refuse = false;
};

TEST(CrashWithholding, ACommandHoldLineReachesNoReport) {
  struct Case {
    const char* name;
    std::u32string held;
    bool refuse;
    const char* logged;
    const char* word;  // of the dictation, which no report carries
  };
  // The first line gives a length, not the words: "start" (5), a space and "numbered" (8) make 14,
  // the leading space not counted. In the second case the word sought comes from the refused
  // commit's failure, not from the held text.
  const Case cases[] = {
      {"a dropped prefix", U" start numbered", false,
       "dropping pure incomplete command prefix \u203914 chars\u203a", "start numbered"},
      {"a failed hold", U" select", true, "dez_command_hold task failed", kWord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoldRig rig;
    rig.refuse = c.refuse;
    test::CrashProbe probe;
    base::log::Capture capture;
    rig.hold_final(c.held);
    const std::vector<std::string> lines = capture.messages();
    // Other lines may be logged as well, so the expected one is looked for among them; it proves
    // that the case took the path it is meant to take.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(c.logged) != std::string::npos; }))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(probe.carrying(c.word), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace corvane
