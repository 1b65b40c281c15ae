// Commit seams on the engine as its start builds it: commits handed to the
// engine's sink meet the text typed before them as the app receives them.
// A spoken item number the recogniser wrote as "9," becomes the marker while
// the engine's own list tracker has a numbered list open, and letters the
// pre-inject hop already appended to the previous commit's last word are
// not typed a second time; a literal transcript keeps a spoken "colon" when
// the hop gives no answer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/utf.h"
#include "corvane/postedit/pre_inject_client.h"
#include "corvane/session/engine_impl.h"
#include "corvane/tests/fakes/fake_llm_proxy.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

// A proxy whose pre-inject model completes one cut word and returns every
// other text as it was sent.
class CompletingProxy final : public test::FakeLlmProxy, public PreInjectClient {
 public:
  PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) override {
    PreInjectSyncResult result;
    result.text = request.text;
    if (const std::size_t at = result.text.rfind("hyperten"); at != std::string::npos && at + 8 == result.text.size()) {
      result.text += "sion";
    }
    result.status = result.text == request.text ? "noop" : "ok";
    result.changed = result.text != request.text;
    result.transport = "https";
    return result;
  }
};

// A proxy whose pre-inject model never answers in time.
class TimingOutProxy final : public test::FakeLlmProxy, public PreInjectClient {
 public:
  PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) override {
    PreInjectSyncResult result;
    result.text = request.text;
    result.status = "timeout";
    result.transport = "https";
    return result;
  }
};

template <typename Proxy>
HarnessOptions over_proxy() {
  HarnessOptions options;
  options.tweak = [](EngineServices& services) {
    services.vestrel_llm = std::make_shared<Proxy>();
    services.commit_socket_spellcheck = []() -> std::shared_ptr<SocketSpellcheck> { return nullptr; };
  };
  return options;
}

struct EngineCommitSeams : ::testing::Test {
  explicit EngineCommitSeams(HarnessOptions options = over_proxy<CompletingProxy>()) : h(std::move(options)) {}

  // A session as the app starts it; verbatim sessions send every commit
  // through the hop.
  void start_session(bool verbatim, bool literal_transcript = false) {
    ASSERT_TRUE(h.start());
    app = &h.connect();
    ASSERT_TRUE(send_json(*app, command("session.start", "r1",
                                        Json{{"audio_source", "websocket"},
                                             {"no_auto_punctuation", verbatim},
                                             {"literal_transcript", literal_transcript}})));
    ASSERT_TRUE(read_until(*app, "session.start.response", std::string("r1")).back().is_object());
  }

  Corvane::Impl& impl() { return h.engine->impl(); }

  // Hands `text` to the engine's commit sink on its loop and returns the
  // text of the inject.commit frame the app receives for it.
  std::optional<std::string> typed(std::u32string text) {
    boost::asio::post(h.loop(), [this, text = std::move(text)] {
      InjectCommit commit;
      commit.boundary_kind = BoundaryKind::HARD_PAUSE;
      commit.final_text = text;
      commit.formatted = FormattedText::from_plain(text);
      commit.char_count = static_cast<std::int64_t>(text.size());
      commit.word_count = 3;
      impl().commit_sink->accept(std::move(commit));
    });
    const auto deadline = std::chrono::steady_clock::now() + test::kEngineWait;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<Json> frame = app->read_json(std::chrono::milliseconds(20));
      if (frame && frame->value("type", "") == "inject.commit") return (*frame)["payload"].value("text", std::string());
    }
    return std::nullopt;
  }

  EngineHarness h;
  test::WsTestClient* app = nullptr;
};

TEST_F(EngineCommitSeams, ASpokenItemNumberInAnOpenNumberedListBecomesItsMarker) {
  ASSERT_NO_FATAL_FAILURE(start_session(false));
  boost::asio::post(h.loop(), [this] { impl().text.list_tracker.process_action(ListAction::START_NUMBERED); });
  EXPECT_EQ(typed(U"Volume stable."), "1. Volume stable.");
  EXPECT_EQ(typed(U"\n9, appetite good"), "\n9. Appetite good");

  // Once the list is closed the same words are numeric prose again (the
  // clause the break ends gets its period).
  boost::asio::post(h.loop(), [this] { impl().text.list_tracker.process_action(ListAction::END); });
  EXPECT_EQ(typed(U"\n5, appetite good"), ".\n5, appetite good");
}

TEST_F(EngineCommitSeams, LettersTheHopAppendedAreNotTypedAgain) {
  ASSERT_NO_FATAL_FAILURE(start_session(true));
  EXPECT_EQ(typed(U"history of hyperten"), "history of hypertension");
  EXPECT_EQ(typed(U"sion and diabetes"), " and diabetes");
  // Letters the hop did not add are dictated words and stay.
  EXPECT_EQ(typed(U"this"), " this");
  EXPECT_EQ(typed(U"is stable"), " is stable");
}

struct EngineCommitSeamsWithoutAHopAnswer : EngineCommitSeams {
  EngineCommitSeamsWithoutAHopAnswer() : EngineCommitSeams(over_proxy<TimingOutProxy>()) {}
};

// A hop that times out leaves the commit to the formatter's local rules on
// a bare spoken mark; a literal transcript keeps the word the clinician said.
TEST_F(EngineCommitSeamsWithoutAHopAnswer, ALiteralTranscriptKeepsASpokenColon) {
  ASSERT_NO_FATAL_FAILURE(start_session(false, true));
  EXPECT_EQ(typed(U"Plan colon rest and fluids"), "Plan colon rest and fluids");
}

}  // namespace
}  // namespace corvane
