#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "app/core/http/http_client.h"
#include "app/dictation/contextual_edit/contextual_edit_service.h"
#include "app/dictation/flow/flow_filler.h"
#include "app/dictation/flow/flow_selection_macro.h"
#include "app/tests/dictation/fakes/dev_proxy_process.h"
#include "app/tests/dictation/fakes/field_edit_rig.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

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

  const Text macroText = U"Assessment: {{Assessment}}\nPlan: {{Plan}}";
  field.reset(macroText);
  field.select(0, static_cast<std::int64_t>(macroText.size()));
  const auto session = macroFromSelection(field.read(std::nullopt, std::nullopt));
  ASSERT_TRUE(session);
  field.placeCaret(static_cast<std::int64_t>(macroText.size()));

  const FlowResult filled = test::runTask(
      filler.execute(U"assessment stable angina plan aspirin daily", *session, mapper, std::nullopt));
  ASSERT_TRUE(filled->success) << toUtf8(filled->error.value_or(U""));
  EXPECT_EQ(filled->filledFields, 2);
  EXPECT_EQ(field.utf8(), "Assessment: stable angina\nPlan: aspirin daily");

  field.select(0, static_cast<std::int64_t>(field.text().size()));
  const ContextualEditResult edited = test::runTask(editor.execute(classifier, U"make these bullet points"));
  ASSERT_TRUE(edited.success) << toUtf8(edited.error.value_or(U""));
  EXPECT_EQ(edited.op, Text(U"format_bullets"));
  EXPECT_EQ(field.utf8(), "Assessment:\n\u2022 stable angina\nPlan:\n\u2022 aspirin daily");

  ASSERT_TRUE(edited.undo);
  EXPECT_EQ(test::runTask(editor.undo(*edited.undo)), UndoOutcome::success);
  EXPECT_EQ(field.utf8(), "Assessment: stable angina\nPlan: aspirin daily");
  EXPECT_EQ(rig.applier.labels, (std::vector<Text>{U"Flow field fill", U"Contextual edit", U"Contextual edit undo"}));
}

}  // namespace
}  // namespace app
