// The scratchpad's spoken commands in the commit path (the demo chart's
// and "open scratchpad") and the pad opened over an EHR field, with its
// hold released on every exit.
#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class RecordingScratchpadRoutes final : public ScratchpadCommitRoutes {
 public:
  bool demo = true;
  bool holding = false;
  bool ehr = false;
  bool holdStaysValid = true;
  int releases = 0;
  std::vector<std::string> calls;
  bool chartDemoOn() const override { return demo; }
  QCoro::Task<> runChartNoteCommand(std::string phrase) override {
    calls.push_back("chart " + phrase);
    co_return;
  }
  QCoro::Task<> navigateChartSection(std::string text, bool forwards) override {
    calls.push_back(std::string(forwards ? "section forwards " : "section backwards ") + text);
    co_return;
  }
  bool held() const override { return holding; }
  QCoro::Task<> openByVoice() override {
    calls.push_back("open by voice");
    co_return;
  }
  bool ehrScratchpadMode() const override { return ehr; }
  Hold takeHold() override {
    calls.push_back("hold");
    return Hold{.valid = [this] { return holdStaysValid; }, .release = [this] { ++releases; }};
  }
  QCoro::Task<> requestOpenOverEhrField() override {
    calls.push_back("open over EHR field");
    co_return;
  }
};

class ScratchpadCommitRoutesTest : public test::SessionEndFixture {
 protected:
  void SetUp() override {
    scratchpadRoutes = routes;
    SessionEndFixture::SetUp();
  }
  void commit(const std::string& id, const std::string& text) {
    engine.event("inject.commit", {{"commit_id", id}, {"text", text}, {"session_id", "s1"}});
    uiruntime::testing::drainEvents();
    uiruntime::testing::waitUntil([&] { return controller->queue().pendingJobs() == 0; }, 2s);
  }
  std::size_t acks(const std::string& id) const {
    std::size_t n = 0;
    for (const base::Json& ack : engine.sent("inject.ack")) n += ack.value("commit_id", "") == id ? 1 : 0;
    return n;
  }
  std::shared_ptr<RecordingScratchpadRoutes> routes = std::make_shared<RecordingScratchpadRoutes>();
};

TEST_F(ScratchpadCommitRoutesTest, SpokenScratchpadCommandsAreCarriedOutAndNeverTyped) {
  struct Case {
    const char* text;
    bool demo;
    bool held;
    std::string call;
  };
  const std::vector<Case> cases{
      {"Open the H P note.", true, false, "chart open the h p note"},
      {"Next box", true, false, "chart next box"},
      {"Go to R.O.S.", true, false, "section forwards Go to R.O.S."},
      {"Previous section.", true, false, "section backwards Previous section."},
      {"Open scratchpad.", false, false, "open by voice"},
      {"Open the scratchpad", true, false, "open by voice"},
      {"Next box", false, false, ""},
      {"Open scratchpad.", false, true, ""},
  };
  startSession();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    routes->demo = c.demo;
    routes->holding = c.held;
    routes->calls.clear();
    field.calls.clear();
    const std::string id = "pad" + std::to_string(n++);
    commit(id, c.text);
    EXPECT_EQ(routes->calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    EXPECT_EQ(field.calls.empty(), !c.call.empty());
    EXPECT_EQ(acks(id), 1u);
  }
}

TEST_F(ScratchpadCommitRoutesTest, InEhrScratchpadModeThePadOpensFirstAndItsHoldIsAlwaysReleased) {
  routes->ehr = true;
  startSession();
  commit("typed", "Lungs clear.");
  EXPECT_EQ(routes->calls, (std::vector<std::string>{"hold", "open over EHR field"}));
  EXPECT_EQ(field.utf8(), "Lungs clear.");
  EXPECT_EQ(routes->releases, 1);

  routes->holdStaysValid = false;
  commit("lost", "Heart regular.");
  EXPECT_EQ(field.utf8(), "Lungs clear.");
  EXPECT_EQ(acks("lost"), 1u);
  EXPECT_EQ(routes->releases, 2);
}

}  // namespace
}  // namespace app
