// The macro form's saves through the real HTTP client against the
// development proxy's macro endpoints: a dropdown placeholder created,
// edited, a sibling product's macro saved as a copy, a delete, and Format
// Macro, each read back from the list the proxy then sends.
#include <QNetworkAccessManager>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/http/http_client.h"
#include "app/macros/macro_editor.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/tests/dictation/fakes/dev_proxy_process.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/macros/fakes/scripted_confirm_dialog.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"

namespace app::test {
namespace {

std::optional<Macro> byTrigger(const MacroViewModel& viewModel, TextView trigger) {
  for (const Macro& m : *viewModel.state().macros) {
    // The list must be loaded, since the optional holding it is read unchecked. The first macro
    // whose spoken trigger matches exactly is returned, and no match gives nullopt.
    if (spokenTrigger(m) == trigger) return m;
  }
  return std::nullopt;
}

TEST(MacroEditorOverProxy, SavesReadBackFromTheServer) {
  DevProxyProcess proxy("macro-editor-token");
  // Without an address nothing below can run, so the test stops here and prints what the proxy
  // wrote.
  ASSERT_FALSE(proxy.httpUrl().empty()) << proxy.output();
  QNetworkAccessManager network;
  HttpClient client({.baseUrl = proxy.httpUrl(), .headers = {{"Authorization", "Bearer " + proxy.token()}}}, network);
  MacroApi api(client);
  MacroStack stack(api);
  KeptToasts toasts;
  AppSnackbar snackbar(toasts, stack.logging.service);
  ScriptedConfirmDialog dialog;
  // The dialog answers at once; held, it would leave the save waiting. "Save" is the answer that
  // agrees to a copy further down.
  dialog.hold = false;
  dialog.answer = "Save";
  uiruntime::FakeUrlLauncher launcher;
  UrlLauncherService launcherService(launcher, stack.logging.service);
  std::vector<MacroEditorOutcome> outcomes;
  // Each form reads its macro from the shared view model when opened, so the list has to be loaded
  // before the first call and the wanted id must be in it by then.
  const auto open = [&](QString routeId) {
    auto editor = std::make_shared<MacroEditor>(
        std::move(routeId), MacroEditorDeps{.viewModel = stack.viewModel,
                                            .snackbar = snackbar,
                                            .dialog = dialog,
                                            .launcher = launcherService,
                                            .logging = stack.logging.service,
                                            .onOutcome = [&](const MacroEditorOutcome& o) { outcomes.push_back(o); },
                                            .helpUrl = {}});
    editor->loadInitialMacro();
    return editor;
  };
  ASSERT_TRUE(runTask(stack.viewModel.loadCacheFirst()).ok());

  // Created with a dropdown placeholder.
  const std::shared_ptr<MacroEditor> created = open(QStringLiteral("new"));
  created->trigger = QStringLiteral("Ankle exam");
  created->content = QStringLiteral("Exam: [left or right]");
  PlaceholderDetails side;
  side.name = QStringLiteral("blank1");
  side.type = PlaceholderType::dropdown;
  side.options = {QStringLiteral("left"), QStringLiteral("right")};
  // "Exam: " is 6 characters and "[left or right]" 15, so the range is 6-21. The save puts the
  // token "{{blank1}}" in place of this range, which is why it must match the content exactly.
  side.start = 6;
  side.end = 21;
  created->placeholders = {side};
  runTask(created->save());
  ASSERT_EQ(outcomes.size(), 1u) << testing::PrintToString(toasts.shown);
  EXPECT_TRUE(std::holds_alternative<MacroEditorOutcomeCreated>(outcomes[0]));
  std::optional<Macro> ankle = byTrigger(stack.viewModel, U"Ankle exam");
  ASSERT_TRUE(ankle) << "the reload lists the new macro";
  EXPECT_EQ((*ankle)->text, U"Exam: {{blank1}}");
  // Compared as dumped text, so the order of the keys counts too.
  EXPECT_EQ((*ankle)->placeholders->get().dump(),
            R"({"blank1":{"required":true,"type":"string","enum":["left","right"]}})");

  // Opened again: the placeholder is back at its place; an edit is sent.
  const std::shared_ptr<MacroEditor> edited = open(QString::number((*ankle)->id));
  ASSERT_TRUE(edited->currentMacro());
  EXPECT_EQ(edited->content, QStringLiteral("Exam: [left or right]"));
  ASSERT_EQ(edited->placeholders.size(), 1u);
  EXPECT_EQ(edited->placeholders[0].start, 6);
  // The content is set directly, so nothing adjusts the ranges. Adding " knee" behind the dropdown
  // leaves 6-21 right; a longer or shorter text before it would not.
  edited->content = QStringLiteral("Exam: [left or right] knee");
  runTask(edited->save());
  ASSERT_EQ(outcomes.size(), 2u) << testing::PrintToString(toasts.shown);
  EXPECT_TRUE(std::holds_alternative<MacroEditorOutcomeUpdated>(outcomes[1]));
  EXPECT_EQ((*byTrigger(stack.viewModel, U"Ankle exam"))->text, U"Exam: {{blank1}} knee");
  EXPECT_EQ(edited->content, QStringLiteral("Exam: [left or right] knee")) << "reloaded from the list";

  // The sibling product's macro is saved as a copy and gives way to it.
  const std::shared_ptr<MacroEditor> orbisk = open(QStringLiteral("104"));
  ASSERT_TRUE(orbisk->currentMacro());
  orbisk->content = QStringLiteral("Gait is normal and steady.");
  runTask(orbisk->save());
  ASSERT_EQ(outcomes.size(), 3u) << testing::PrintToString(toasts.shown);
  const auto* copy = std::get_if<MacroEditorOutcomeSavedAsDareduzivCopy>(&outcomes[2]);
  ASSERT_TRUE(copy);
  // The copy has an id of its own, which the outcome carries; looking it up by that id avoids
  // mixing it up with the macro it was made from.
  const std::optional<Macro> copied = stack.viewModel.findById((*copy)->macroId);
  ASSERT_TRUE(copied);
  EXPECT_EQ((*copied)->text, U"Gait is normal and steady.");
  EXPECT_EQ((*copied)->triggerType, Text(U"DAREDUZIV"));

  // Deleted by its link.
  dialog.answer = "Delete";
  // The same dialog object now answers the delete question, which has its own word for yes, so the
  // answer had to change first. The form is the one used for the edit, still on its macro after
  // the reload.
  runTask(edited->deleteMacro());
  ASSERT_EQ(outcomes.size(), 4u) << testing::PrintToString(toasts.shown);
  EXPECT_TRUE(std::holds_alternative<MacroEditorOutcomeDeleted>(outcomes[3]));
  EXPECT_FALSE(byTrigger(stack.viewModel, U"Ankle exam"));

  // Format Macro through the proxy's stand-in.
  const std::shared_ptr<MacroEditor> formatted = open(QStringLiteral("new"));
  formatted->content = QStringLiteral("Knee left or right, 30 degrees");
  runTask(formatted->formatMacro());
  // Just the choice is bracketed, so the text does not show the second placeholder; the count
  // below does.
  EXPECT_EQ(formatted->content, QStringLiteral("Knee [left or right], 30 degrees"));
  EXPECT_EQ(formatted->placeholders.size(), 2u);
}

}  // namespace
}  // namespace app::test
