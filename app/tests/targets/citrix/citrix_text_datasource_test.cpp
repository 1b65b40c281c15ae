// The remote-session text target forwards each operation to the MEDITECH
// bridge target or the generic remote one by its routing, read at each
// call, and passes the answer back. The routing follows the in-session
// bridge's reports and a probe that backs off while nothing is focused.
#include "app/targets/citrix/citrix_text_datasource.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/targets/citrix/remote_field_text_datasource.h"
#include "app/tests/targets/fakes/scripted_session_field.h"
#include "uiruntime/plugins/listeners.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;

QCoro::Task<bool> probed(CitrixTextDatasource& citrix, std::string trigger) {
  co_await citrix.probeRouting(std::move(trigger));
  co_return true;
}

// The session link and the in-session MEDITECH bridge as the routing sees
// them.
struct SessionWorld {
  bool sessionConnected = true;
  bool bridgeConnected = true;
  bool reportsFocused = false;
  std::optional<std::string> control;
  bool controlQuestionFails = false;
  int controlQuestions = 0;
  uiruntime::Listeners<meditech::MeditechFocusEvent> focus;
  uiruntime::Listeners<bool> bridgeConnection;
  uiruntime::Listeners<bool> sessionInfo;
  uiruntime::Listeners<> sessionLost;

  // When set, the control question waits here before it answers.
  test::ManualGate* gate = nullptr;

  static QCoro::Task<std::optional<std::string>> ask(SessionWorld* world) {
    ++world->controlQuestions;
    if (world->gate != nullptr) co_await world->gate->wait();
    if (world->controlQuestionFails) throw std::runtime_error("bridge link broken");
    std::optional<std::string> control = world->control;
    co_return control;
  }

  CitrixRoutingLinks links() {
    return CitrixRoutingLinks{
        .sessionConnected = [this] { return sessionConnected; },
        .bridgeConnected = [this] { return bridgeConnected; },
        .bridgeReportsControlFocused = [this] { return reportsFocused; },
        .currentControl = [this] { return ask(this); },
        .subscribeBridgeFocus = [this](std::function<void(meditech::MeditechFocusEvent)> f) { return test::holdListener(focus, std::move(f)); },
        .subscribeBridgeConnection = [this](std::function<void(bool)> f) { return test::holdListener(bridgeConnection, std::move(f)); },
        .subscribeSessionInfo = [this](std::function<void(bool)> f) { return test::holdListener(sessionInfo, std::move(f)); },
        .subscribeSessionLost = [this](std::function<void()> f) { return test::holdListener(sessionLost, std::move(f)); }};
  }
};

class CitrixTextDatasourceTest : public ::testing::Test {
 protected:
  CitrixTextDatasourceTest() {
    // Two real targets stand in for the bridge and the remote session.
    const BufferTextDatasourceDeps deps{.ehrTarget = {}, .clipboard = {}, .logging = logging.service};
    meditech = std::make_shared<BufferTextDatasource>(deps);
    remote = std::make_shared<BufferTextDatasource>(deps);
    citrix = std::make_unique<CitrixTextDatasource>(meditech, remote, world.links(), scheduler, tasks, &logging.service);
  }

  void focus(bool focused, std::optional<std::string> id) { world.focus.notify(meditech::MeditechFocusEvent{focused, std::move(id), std::nullopt}); }
  std::vector<std::string> routingLines() const { return logging.messages("CitrixTextDatasource", LogLevel::info); }

  test::RecordedLogging logging;
  test::FakeScheduler scheduler;
  DetachedTasks tasks;
  SessionWorld world;
  std::shared_ptr<BufferTextDatasource> meditech;
  std::shared_ptr<BufferTextDatasource> remote;
  std::unique_ptr<CitrixTextDatasource> citrix;
};

TEST_F(CitrixTextDatasourceTest, EachOperationFollowsTheRoutingAndPassesItsAnswerBack) {
  focus(true, "ctl-1");
  EXPECT_TRUE(*awaitTask(citrix->insertText(U"BP 120")));
  EXPECT_TRUE(*awaitTask(citrix->moveCaretTo(2)));
  focus(false, std::nullopt);
  EXPECT_TRUE(*awaitTask(citrix->insertText(U"pulse")));
  EXPECT_TRUE(*awaitTask(citrix->collapseSelectionToEnd()));
  EXPECT_EQ(meditech->text(), U"BP 120");
  EXPECT_EQ(meditech->caret(), 2);
  EXPECT_EQ(remote->text(), U"pulse");

  FocusedTextReadRequestFields request;
  request.kind = FocusedTextReadKind::caretWindow;
  const std::optional<FocusedTextRead> read = *awaitTask(citrix->readFocusedSnapshot(FocusedTextReadRequest(request)));
  ASSERT_TRUE(read && (*read)->info);
  EXPECT_EQ((*(*read)->info)->text, U"pulse");
  focus(true, "ctl-1");
  EXPECT_TRUE(*awaitTask(citrix->setSelection(0, 2, std::nullopt)));
  const std::optional<FocusedSelectionInfo> selection = *awaitTask(citrix->getFocusedSelectionInfo());
  ASSERT_TRUE(selection);
  EXPECT_EQ((*selection)->selectedText, U"BP");
  EXPECT_FALSE(*awaitTask(citrix->tabNavigate(true)));
  EXPECT_EQ(citrix->typeName(), "CitrixTextDatasource");
}

// The control question answered after the datasource is gone: the probe
// ends there, with no routing line and no probe scheduled.
TEST_F(CitrixTextDatasourceTest, AProbeAnsweredAfterTheDatasourceIsGoneTouchesNothing) {
  test::ManualGate gate;
  world.gate = &gate;
  world.control = "ctl-1";
  bool ended = false;
  auto probing = [](CitrixTextDatasource& target, bool& done) -> QCoro::Task<> {
    co_await target.probeRouting("test");
    done = true;
  }(*citrix, ended);
  ASSERT_TRUE(gate.waiting());
  citrix.reset();
  const std::size_t lines = logging.records().size();
  gate.open();
  world.gate = nullptr;
  EXPECT_TRUE(ended);
  EXPECT_EQ(logging.records().size(), lines);
  scheduler.advance(CitrixTextDatasource::kLongestProbeInterval);
  EXPECT_EQ(world.controlQuestions, 1) << "no probe after the datasource went";
}

TEST_F(CitrixTextDatasourceTest, FocusReportsRouteAndABlurKeepsTheProbeFromHealing) {
  focus(true, "ctl-1");
  EXPECT_TRUE(citrix->meditechFocused());
  EXPECT_FALSE(citrix->blurSuppressesHeal());
  // Focused but naming no control: the generic target, and no heal.
  focus(true, "");
  EXPECT_FALSE(citrix->meditechFocused());
  EXPECT_TRUE(citrix->blurSuppressesHeal());
  // The extension still names the control it held: the probe leaves it.
  world.control = "ctl-1";
  awaitTask(probed(*citrix, "test"));
  EXPECT_FALSE(citrix->meditechFocused());
  EXPECT_EQ(world.controlQuestions, 0);
  // The bridge saying a control is focused ends the suppression.
  world.reportsFocused = true;
  awaitTask(probed(*citrix, "test"));
  EXPECT_TRUE(citrix->meditechFocused());
  EXPECT_FALSE(citrix->blurSuppressesHeal());

  const std::vector<std::string> lines = routingLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "text routing -> MSpeech (MEDITECH) [bridgeConnected=true, meditechFocused=true, "
            "reportsControlFocused=false, suppressStickyHeal=false] on focus event (controlId=ctl-1)");
  EXPECT_EQ(lines[1],
            "text routing -> UIA (generic) [bridgeConnected=true, meditechFocused=false, "
            "reportsControlFocused=false, suppressStickyHeal=true] on focus event (controlId=)");
  EXPECT_EQ(lines[2],
            "text routing -> MSpeech (MEDITECH) [bridgeConnected=true, meditechFocused=true, "
            "reportsControlFocused=true, suppressStickyHeal=false] on test (reportsControlFocused=true)");
}

TEST_F(CitrixTextDatasourceTest, TheProbeBacksOffWhileNoControlIsFocusedAndAReportResetsIt) {
  citrix->start();
  EXPECT_EQ(world.controlQuestions, 1);
  // Each probe that finds no control doubles the delay to the next, up to
  // 30 s; the probe is due exactly then, not a millisecond before.
  for (const auto interval : {3000ms, 6000ms, 12000ms, 24000ms, 30000ms, 30000ms}) {
    const int asked = world.controlQuestions;
    scheduler.advance(interval - 1ms);
    EXPECT_EQ(world.controlQuestions, asked) << interval.count();
    scheduler.advance(1ms);
    EXPECT_EQ(world.controlQuestions, asked + 1) << interval.count();
  }
  EXPECT_EQ(citrix->probeInterval(), 30000ms);
  EXPECT_FALSE(citrix->meditechFocused());

  // A report brings the delay back; a connect probes at once and the
  // earlier schedule is dropped: probes follow every 1.5 s from there.
  focus(true, "ctl-2");
  EXPECT_EQ(citrix->probeInterval(), 1500ms);
  EXPECT_TRUE(citrix->meditechFocused());
  world.control = "ctl-2";
  const int before = world.controlQuestions;
  world.bridgeConnection.notify(true);
  EXPECT_EQ(world.controlQuestions, before + 1);
  scheduler.advance(1499ms);
  EXPECT_EQ(world.controlQuestions, before + 1);
  scheduler.advance(28501ms);
  EXPECT_EQ(world.controlQuestions, before + 21);
  EXPECT_TRUE(citrix->meditechFocused());
}

TEST_F(CitrixTextDatasourceTest, TheLinksGoingDownRouteToTheGenericTarget) {
  struct Row {
    std::function<void(SessionWorld&)> event;
    std::string trigger;
  };
  const std::vector<Row> rows = {
      {[](SessionWorld& w) { w.sessionLost.notify(); }, "citrix connection lost"},
      {[](SessionWorld& w) { w.sessionInfo.notify(false); }, "citrix connection info (connected=false)"},
      {[](SessionWorld& w) { w.bridgeConnection.notify(false); }, "connection event (connected=false)"},
  };
  for (const Row& row : rows) {
    focus(true, "ctl-1");
    ASSERT_TRUE(citrix->meditechFocused());
    row.event(world);
    EXPECT_FALSE(citrix->meditechFocused()) << row.trigger;
    const std::string line = routingLines().back();
    EXPECT_EQ(line.substr(line.size() - row.trigger.size()), row.trigger);
  }

  // A probe with the session link down routes to the generic target too,
  // and keeps probing at the same pace.
  focus(true, "ctl-1");
  world.sessionConnected = false;
  awaitTask(probed(*citrix, "routing probe"));
  EXPECT_FALSE(citrix->meditechFocused());
  EXPECT_EQ(routingLines().back().substr(routingLines().back().find(" on ")), " on routing probe (transport down)");
  EXPECT_EQ(citrix->probeInterval(), 1500ms);
  // The extension not connected: the same, without asking it.
  world.sessionConnected = true;
  world.bridgeConnected = false;
  focus(true, "ctl-1");
  awaitTask(probed(*citrix, "routing probe"));
  EXPECT_FALSE(citrix->meditechFocused());
  EXPECT_EQ(routingLines().back().substr(routingLines().back().find(" on ")),
            " on routing probe (extension not connected)");
  EXPECT_EQ(world.controlQuestions, 0);
}

TEST_F(CitrixTextDatasourceTest, AFailedProbeLengthensTheDelayAndIsLogged) {
  world.controlQuestionFails = true;
  awaitTask(probed(*citrix, "startup"));
  EXPECT_EQ(citrix->probeInterval(), 3000ms);
  const std::vector<std::string> warnings = logging.messages("CitrixTextDatasource", LogLevel::warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "routing probe failed on startup");
  // The probe is still scheduled.
  world.controlQuestionFails = false;
  world.control = "ctl-1";
  scheduler.advance(3000ms);
  EXPECT_TRUE(citrix->meditechFocused());
  EXPECT_EQ(citrix->probeInterval(), 1500ms);
}

TEST_F(CitrixTextDatasourceTest, WindowCallsAndTheDictationKeyStayWithTheSessionWhateverTheRouting) {
  // The session's own target refuses window calls; the pad buffer standing
  // in for MEDITECH accepts them, so a true would mean the wrong target.
  test::ScriptedSessionField session;
  auto sessionTarget = std::make_shared<RemoteFieldTextDatasource>(session);
  CitrixTextDatasource routed(meditech, sessionTarget, world.links(), scheduler, tasks, &logging.service);
  focus(true, "ctl-1");
  ASSERT_TRUE(routed.meditechFocused());
  EXPECT_FALSE(*awaitTask(routed.saveFocusedWindow()));
  EXPECT_FALSE(*awaitTask(routed.restoreFocusedWindow()));
  EXPECT_FALSE(*awaitTask(routed.setDareduzivMode(true, false, false, false, 32)));
  EXPECT_TRUE(*awaitTask(routed.insertText(U"to MEDITECH")));
  EXPECT_EQ(meditech->text(), U"to MEDITECH");
  EXPECT_TRUE(session.calls.empty());
}

}  // namespace
}  // namespace app
