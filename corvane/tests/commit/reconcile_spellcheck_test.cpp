// The spellcheck of turn-reconcile replacement text.
#include "corvane/commit/reconcile_spellcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "base/log.h"
#include "corvane/tests/commit/commit_path_fixture.h"

namespace corvane {
namespace {

using test::CommitPathFixture;
using Positions = std::vector<std::int64_t>;

// The value picks the source that is set up to answer. The three verdict values fill the upstream
// argument, kSocketOk scripts the socket, and the HTTPS values leave the request to reach the
// HTTPS client.
enum class Answer { kNone, kVerdictOk, kVerdictEmpty, kVerdictUnchecked, kSocketOk, kHttps, kHttpsLate };

struct ReconcileCase {
  const char* name;
  std::u32string text;
  Positions positions;
  Answer answer;
  bool with_https;
  std::u32string expected;
  Positions expected_positions;
  // The call count shows which path was taken even when the text comes out the same, as with `pt
  // is stable`.
  std::size_t https_calls;
  bool info_line;
};

TEST(ReconcileSpellcheck, TheReplacementTakesTheCommitsSpellcheck) {
  // In `pt has hemorage, then.` the correction makes the word two letters longer, so 15 and 21
  // become 17 and 23 while 2, before the word, stays. Positions are returned sorted even without a
  // correction: {17, 12} gives {12, 17}. A verdict, even an unchecked one, ends the search, so
  // those rows expect no HTTPS call.
  const std::array<ReconcileCase, 10> cases{{
      {"no letters", U"3/6", {1}, Answer::kHttps, true, U"3/6", {1}, 0, false},
      {"a voice command only", U"go to end", {}, Answer::kHttps, true, U"go to end", {}, 0, false},
      {"a checked verdict without corrections", U"pt is stable, then", {17, 12}, Answer::kVerdictEmpty, true,
       U"pt is stable, then", {12, 17}, 0, false},
      {"an unchecked verdict", U"pt has hemorage, then", {15}, Answer::kVerdictUnchecked, true,
       U"pt has hemorage, then", {15}, 0, false},
      {"a verdict moves the positions after the word", U"pt has hemorage, then.", {2, 15, 21}, Answer::kVerdictOk,
       true, U"pt has hemorrhage, then.", {2, 17, 23}, 0, true},
      {"the socket answers", U"pt has hemorage, then", {15}, Answer::kSocketOk, true, U"pt has hemorrhage, then",
       {17}, 0, true},
      {"HTTPS when the socket cannot carry it", U" pt has hemorage, then", {16}, Answer::kHttps, true,
       U" pt has hemorrhage, then", {18}, 1, true},
      {"HTTPS too late", U"pt has hemorage, then", {15}, Answer::kHttpsLate, true, U"pt has hemorage, then", {15}, 1,
       false},
      {"no HTTPS client", U"pt has hemorage, then", {15}, Answer::kNone, false, U"pt has hemorage, then", {15}, 0,
       false},
      {"HTTPS answers the same text", U"pt is stable", {}, Answer::kHttps, true, U"pt is stable", {}, 1, false},
  }};
  for (const ReconcileCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommitPathFixture f;
    test::Latch late;
    std::optional<ProxySpellcheck> upstream;
    if (c.answer == Answer::kVerdictOk || c.answer == Answer::kVerdictEmpty || c.answer == Answer::kVerdictUnchecked) {
      // For the other answers upstream stays empty, which sends the text on to the socket or
      // HTTPS.
      upstream = ProxySpellcheck{c.answer == Answer::kVerdictUnchecked ? "error" : "ok", {}, std::nullopt};
      if (c.answer == Answer::kVerdictOk) upstream->corrections = {{"hemorage", "hemorrhage", "symspell"}};
    }
    if (c.answer == Answer::kSocketOk) {
      f.socket->script = [](std::u32string_view) { return test::ok_block({{"hemorage", "hemorrhage"}}); };
    }
    f.with_https = c.with_https;
    f.https->script = [&](std::u32string_view text) {
      if (c.answer == Answer::kHttpsLate) late.wait();
      // The scripted answer comes without outer blanks, yet the row with a leading blank expects
      // it back, with its position still counted from that blank.
      std::u32string out(base::unicode::strip(text));
      std::vector<std::pair<std::string, std::string>> fixes;
      if (const auto at = out.find(U"hemorage"); at != std::u32string::npos) {
        out.replace(at, 8, U"hemorrhage");
        fixes = {{"hemorage", "hemorrhage"}};
      }
      return test::https_answer(out, fixes);
    };
    ReconcileSpellcheck reconcile(*f.spellcheck, [&](std::u32string_view text) { return f.hop->commit_has_prose(text); },
                                  f.path_setup.results);
    std::optional<std::pair<std::u32string, Positions>> result;
    // The capture has to exist before the coroutine starts, or its log lines would be missed.
    base::log::Capture logs;
    // The coroutine holds references to this iteration's locals, so the loop body waits for the
    // result before they go out of scope.
    boost::asio::co_spawn(
        f.loop,
        [&]() -> boost::asio::awaitable<void> {
          result = co_await reconcile.spellcheck_reconcile_text(c.text, c.positions, upstream);
        },
        boost::asio::detached);
    // The clock moves only once the HTTPS call is under way. Moved earlier, the time could pass
    // before the wait it is meant to end had begun.
    if (c.answer == Answer::kHttpsLate) {
      ASSERT_TRUE(f.run_until([&] { return f.https->calls().size() == 1; }));
      f.clock->advance(f.loop, 0.5);
    }
    ASSERT_TRUE(f.run_until([&] { return result.has_value(); }));
    // Opening the latch after the result has arrived proves that the result did not wait for the
    // late answer. It must still be opened, or the script would stay blocked.
    late.open();
    EXPECT_EQ(result->first, c.expected);
    EXPECT_EQ(result->second, c.expected_positions);
    EXPECT_EQ(f.https->calls().size(), c.https_calls);
    const auto lines = logs.messages("corvane.commit");
    const bool info = std::find(lines.begin(), lines.end(), "Turn reconcile spellcheck: 1 corrections") != lines.end();
    EXPECT_EQ(info, c.info_line);
    // Only the start of the line is compared, so the rest of the message can change. A missing
    // HTTPS client is not a failure and gives no such line.
    const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("reconcile spellcheck failed", 0) == 0;
    });
    EXPECT_EQ(warned, c.answer == Answer::kHttpsLate);
    // Whatever the outcome, the reconcile spellcheck must leave f.rows() empty.
    EXPECT_TRUE(f.rows().empty());
  }
}

}  // namespace
}  // namespace corvane
