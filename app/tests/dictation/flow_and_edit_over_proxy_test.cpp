#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "app/core/http/http_client.h"
#include "app/dictation/contextual_edit/contextual_edit_service.h"
#include "app/dictation/flow/flow_filler.h"
#include "app/dictation/flow/flow_selection_macro.h"
#include "app/tests/dictation/fakes/dev_proxy_process.h"
#include "app/tests/dictation/fakes/edit_modes_fixture.h"
#include "app/tests/dictation/fakes/field_edit_rig.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

constexpr const char32_t* kMacroText = U"Assessment: {{Assessment}}\nPlan: {{Plan}}";
constexpr const char* kFilled = "Assessment: stable angina\nPlan: aspirin daily";
constexpr const char* kBulleted = "Assessment:\n\u2022 stable angina\nPlan:\n\u2022 aspirin daily";

// A Flow fill, a contextual edit and its undo, each over the development
// proxy's model stand-ins, on one field.
TEST(FlowAndEditOverProxyTest, FillBulletAndUndo) {
  test::DevProxyProcess proxy("flow-edit-token");
  ASSERT_FALSE(proxy.httpUrl().empty()) << proxy.output();
  QNetworkAccessManager network;
  HttpClient client({.baseUrl = proxy.httpUrl(), .headers = {{"Authorization", "Bearer " + proxy.token()}}},
                    network);
  FlowMapperClient mapper(client);
  ContextualEditClassifierClient classifier(client);

  test::FieldEditRig rig;
  auto& field = rig.field;
  FlowFiller filler(FlowFillerDeps{.automation = rig.automation, .edits = rig.edits(), .logger = rig.logger,
                                   .debug = {}});
  ContextualEditService editor(ContextualEditDeps{
      .automation = rig.automation, .edits = rig.edits(), .logger = rig.logger, .debug = {}});

  const Text macroText = kMacroText;
  field.reset(macroText);
  field.select(0, static_cast<std::int64_t>(macroText.size()));
  const auto session = macroFromSelection(field.read(std::nullopt, std::nullopt));
  ASSERT_TRUE(session);
  field.placeCaret(static_cast<std::int64_t>(macroText.size()));

  const FlowResult filled = test::runTask(
      filler.execute(U"assessment stable angina plan aspirin daily", *session, mapper, std::nullopt));
  ASSERT_TRUE(filled->success) << toUtf8(filled->error.value_or(U""));
  EXPECT_EQ(filled->filledFields, 2);
  EXPECT_EQ(field.utf8(), kFilled);

  field.select(0, static_cast<std::int64_t>(field.text().size()));
  const ContextualEditResult edited = test::runTask(editor.execute(classifier, U"make these bullet points"));
  ASSERT_TRUE(edited.success) << toUtf8(edited.error.value_or(U""));
  EXPECT_EQ(edited.op, Text(U"format_bullets"));
  EXPECT_EQ(field.utf8(), kBulleted);

  ASSERT_TRUE(edited.undo);
  EXPECT_EQ(test::runTask(editor.undo(*edited.undo)), UndoOutcome::success);
  EXPECT_EQ(field.utf8(), kFilled);
  EXPECT_EQ(rig.applier.labels, (std::vector<Text>{U"Flow field fill", U"Contextual edit", U"Contextual edit undo"}));
}

// The same through the controller and its edit modes, the engine played by
// the test: the session's commits say "start flow" and then "stop flow",
// and the stop's fill asks the proxy's mapping; a contextual-edit press's
// instruction goes to the proxy's classifier at its stop; the undo record
// the edit modes keep puts the lines back.
class FlowAndEditThroughControllerTest : public test::EditModesFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(proxy.httpUrl().empty()) << proxy.output();
    trackedMacro = [this] { return tracked; };
    EditModesFixture::SetUp();
  }
  FlowFieldMapper& flowMapper() override { return proxyMapper; }
  ContextualEditClassifier& editClassifier() override { return proxyClassifier; }

  // The engine ends the session the stop asked it to end (its `stops`th);
  // the fill or edit that follows waits for the proxy's answer and lands as
  // `fieldText`, and the overlay's pauses on the fake clock pass.
  void engineEndsAndTheFieldBecomes(const std::string& id, std::size_t stops, const std::string& fieldText) {
    ASSERT_TRUE(waitUntil([&] { return engine.sent("session.stop").size() == stops; }));
    engineStopped(id);
    engineStats(id, 1);
    ASSERT_TRUE(waitUntil([&] { return field.utf8() == fieldText; }, 30s)) << field.utf8();
    advance(5s);
    ASSERT_TRUE(waitUntil([&] { return state().status == Status::idle; })) << memberName(state().status);
  }

  test::DevProxyProcess proxy{"controller-flow-token"};
  QNetworkAccessManager network;
  HttpClient backend{{.baseUrl = proxy.httpUrl(), .headers = {{"Authorization", "Bearer " + proxy.token()}}},
                     network};
  FlowMapperClient proxyMapper{backend};
  ContextualEditClassifierClient proxyClassifier{backend};
};

TEST_F(FlowAndEditThroughControllerTest, SpokenFlowFillsTheMacroAContextualEditBulletsItAndUndoRestoresIt) {
  // The macro the placeholder service tracks in the field.
  field.reset(kMacroText);
  field.select(0, static_cast<std::int64_t>(field.text().size()));
  tracked = macroFromSelection(field.read(std::nullopt, std::nullopt));
  ASSERT_TRUE(tracked);
  field.placeCaret(static_cast<std::int64_t>(field.text().size()));

  const std::string flowSession = startSession();
  commit("c1", "start flow");
  ASSERT_TRUE(state().flowActive);
  commit("c2", "assessment stable angina");
  commit("c3", "plan aspirin daily stop flow");
  EXPECT_EQ(state().status, Status::stopping);
  ASSERT_NO_FATAL_FAILURE(engineEndsAndTheFieldBecomes(flowSession, 1, kFilled));
  EXPECT_EQ(applier.labels, std::vector<Text>{U"Flow field fill"});
  EXPECT_TRUE(modes->lastFlowFill());
  ASSERT_EQ(records->saved.size(), 1u);

  // The filled lines selected, a contextual-edit press asks for bullets.
  field.select(0, static_cast<std::int64_t>(field.text().size()));
  const std::string editSession = startSession({.trigger = "hotkey", .contextualEdit = true});
  commit("e1", "make these bullet points");
  EXPECT_EQ(field.utf8(), kFilled);
  auto stop = controller->runStop("hotkey");
  ASSERT_NO_FATAL_FAILURE(engineEndsAndTheFieldBecomes(editSession, 2, kBulleted));
  ASSERT_TRUE(awaitTask(std::move(stop), 1s));
  EXPECT_FALSE(state().errorMessage) << *state().errorMessage;

  const std::optional<ContextualEditUndo> undo = modes->lastContextualEdit();
  ASSERT_TRUE(undo);
  EXPECT_EQ(test::runTask(modes->contextualEdit().undo(*undo)), UndoOutcome::success);
  EXPECT_EQ(field.utf8(), kFilled);
  EXPECT_EQ(applier.labels,
            (std::vector<Text>{U"Flow field fill", U"Contextual edit", U"Contextual edit undo"}));
}

}  // namespace
}  // namespace app
