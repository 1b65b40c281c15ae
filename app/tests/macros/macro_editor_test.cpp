// The macro form over the real list, repository and cache, a scripted
// server and dialog: how each kind of macro is saved, the trigger checks,
// the messages, loading by route id, unsaved changes, delete, Format Macro
// and a screen closed while its save runs.
#include "app/macros/macro_editor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/macros/macro_library.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/macros/fakes/scripted_confirm_dialog.h"
#include "app/tests/macros/fakes/scripted_macro_remote.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"

namespace app::test {
namespace {

// A copy is the one outcome printed with a number, the id of the new macro. The checks before it
// must cover the other alternatives, because std::get throws on a variant that holds something
// else.
std::string outcomeText(const MacroEditorOutcome& outcome) {
  if (std::holds_alternative<MacroEditorOutcomeCreated>(outcome)) return "created";
  if (std::holds_alternative<MacroEditorOutcomeUpdated>(outcome)) return "updated";
  if (std::holds_alternative<MacroEditorOutcomeDeleted>(outcome)) return "deleted";
  return "copy " + std::to_string(std::get<MacroEditorOutcomeSavedAsDareduzivCopy>(outcome)->macroId);
}

// What each request sent was: "create", "update 1", "copy", "delete 1001".
std::string requestsText(const std::vector<base::Json>& sent) {
  std::string out;
  for (const base::Json& r : sent) {
    if (!out.empty()) out += ", ";
    // A request's kind is told by a key it carries, and the first match wins. Whatever matches
    // none of them is printed as "convert", so a new kind of request needs its own branch to be
    // told apart.
    if (r.contains("delete")) out += "delete " + std::to_string(r["delete"].get<std::int64_t>());
    else if (r.contains("body")) out += "update " + std::to_string(r["id"].get<std::int64_t>());
    else if (r.contains("template_id")) out += "create";
    else if (r.contains("audio_trigger")) out += "copy";
    else out += "convert";
  }
  return out;
}

class MacroEditorTest : public ::testing::Test {
 protected:
  // The macros are chosen to collide. Macros 2 and 3 share a trigger but for case, and 2 is marked
  // as the duplicate that is off; 1 and 7 share one but for case and a double space. Macro 5 is
  // turned off, 6 has no type and counts as still syncing, 8 replaces another macro and 9 carries
  // an import source. Changing a trigger or a state here changes what several tables below expect.
  MacroEditorTest() {
    base::Json knee = macroJson(1, "Knee exam", "Knee: normal", "DAREDUZIV", "on");
    base::Json shoulder = macroJson(2, "Shoulder exam", "Shoulder: full", "GPT", "off_duplicate");
    base::Json copy = macroJson(8, "Wrist exam", "Wrist", "DAREDUZIV", "on");
    copy["replaces_orbisk_macro"] = true;
    base::Json imported = macroJson(9, "Ankle exam", "Ankle", "DAREDUZIV", "on");
    imported["placeholders"] = {{"import_source", "csv"}};
    remote.sections = {{"S",
                        {knee, shoulder, macroJson(3, "shoulder exam", "Shoulder: other", "GPT", "on"),
                         macroJson(4, "Hip exam", "Hip", "GPT", "on"),
                         macroJson(5, "Old neuro", "Neuro", "GPT", "off_by_user", false),
                         macroJson(6, "Syncing", "Not yet", nullptr, "on"),
                         macroJson(7, "knee  exam", "Knee: other", "DAREDUZIV", "on"), copy, imported}}};
    EXPECT_TRUE(runTask(stack.viewModel.loadCacheFirst()).ok());
  }
  // Nothing may still run when the members go, since held fetches and background tasks use them.
  // Holding is switched off first so that work set free by an opened gate is not held again; then
  // the wait lasts until no task is left.
  ~MacroEditorTest() override {
    remote.holdFetches = false;
    while (!remote.gates.empty()) {
      auto gate = std::move(remote.gates.front());
      // Taken off the queue before it is opened, because opening it can resume waiting code that
      // changes the queue.
      remote.gates.pop_front();
      gate->open();
    }
    waitUntil([&] { return stack.tasks.running() == 0; });
  }

  // The macro is looked up in the list as it stands now; an id not in it yet leaves the form
  // without a macro until onListChanged is called. Outcomes and tour signals are gathered in the
  // fixture, so they outlive the editor.
  std::shared_ptr<MacroEditor> open(const char* routeId) {
    auto editor = std::make_shared<MacroEditor>(
        QString::fromUtf8(routeId),
        MacroEditorDeps{.viewModel = stack.viewModel,
                        .snackbar = snackbar,
                        .dialog = dialog,
                        .launcher = launcherService,
                        .logging = stack.logging.service,
                        .tourSignal = [this](AdvanceSignal s) { tourSignals.push_back(s); },
                        .onOutcome = [this](const MacroEditorOutcome& o) { outcomes.push_back(outcomeText(o)); },
                        .helpUrl = QStringLiteral("https://docs.example.org/ovelin-dareduziv/macros")});
    editor->loadInitialMacro();
    return editor;
  }

  // Declaration order matters: members are built from top to bottom and destroyed in reverse. The
  // stack takes the remote, the snackbar the toasts and the stack's log, and the launcher service
  // the launcher, so each must come after what it is given.
  ScriptedMacroRemote remote;
  MacroStack stack{remote};
  KeptToasts toasts;
  AppSnackbar snackbar{toasts, stack.logging.service};
  ScriptedConfirmDialog dialog;
  uiruntime::FakeUrlLauncher launcher;
  UrlLauncherService launcherService{launcher, stack.logging.service};
  std::vector<AdvanceSignal> tourSignals;
  std::vector<std::string> outcomes;
};

// Follows a save from its checks to the message and the outcome. Empty content, an empty or taken
// trigger and a macro still syncing are refused before a request goes out, and a sibling product's
// macro with a new trigger first needs a yes to saving a copy. A row with no requests is a save
// that stopped at one of these.
TEST_F(MacroEditorTest, HowEachKindOfMacroIsSaved) {
  const std::string taken =
      "Audio trigger already in use | You already have a macro that responds to \"Hip exam\". Choose a different "
      "audio trigger.";
  struct Row {
    const char* name;
    const char* route;
    // None: as loaded.
    std::optional<const char*> trigger;
    std::optional<const char*> content;
    std::optional<std::string> answer;
    std::optional<int> failStatus;
    std::string requests;
    std::vector<std::string> toasts;
    std::string outcome;
  };
  // Triggers are compared without regard to case or extra spaces, so "  hip   EXAM " meets macro
  // 4's "Hip exam". Macro 1 may keep its trigger though macro 7 shares it, but may not move onto
  // macro 4's. On failure, 409 and 422 show the server's own text and 500 a general one.
  const std::vector<Row> rows = {
      {"content of only spaces", "new", "Hand exam", "   ", {}, {}, "", {"Macro content cannot be empty"}, ""},
      {"no trigger", "new", "  ", "Hand", {}, {}, "", {"Audio trigger cannot be empty"}, ""},
      {"a new trigger an active macro answers to", "new", "  hip   EXAM ", "Hip", {}, {}, "", {taken}, ""},
      {"a turned-off macro does not block a new one", "new", "old neuro", "Neuro", {}, {}, "create",
       {"Macro created | Your macro was created successfully."}, "created"},
      {"own trigger kept while another macro shares it", "1", {}, "Knee: changed", {}, {}, "update 1",
       {"Macro updated | Your changes were saved successfully."}, "updated"},
      {"a macro made here moved onto a taken trigger", "1", "Hip exam", {}, {}, {}, "", {taken}, ""},
      {"a conflicting Orbisk macro with its trigger unchanged", "2", {}, "Shoulder: mine", {}, {}, "",
       {"Change the audio trigger to save | This audio trigger is already used, so change it to turn this macro on."},
       ""},
      {"a changed Orbisk trigger, copy refused", "2", "Left shoulder", {}, "Cancel", {}, "", {}, ""},
      {"a changed Orbisk trigger, copy dialog dismissed", "2", "Left shoulder", {}, std::nullopt, {}, "", {}, ""},
      {"a changed Orbisk trigger saved as a copy", "2", "Left shoulder", {}, "Save", {}, "copy",
       {"Dareduziv copy saved | Your original macro was not changed."}, "copy 77"},
      {"a macro still syncing", "6", {}, "Changed", {}, {}, "", {"This macro is still syncing. Please try again."}, ""},
      {"a create the server refuses as invalid", "new", "Hand exam", "Hand", {}, 422, "create",
       {"Failed to create macro | refused"}, ""},
      {"an update the server fails", "1", {}, "Knee: changed", {}, 500, "update 1",
       {"Failed to update macro | Please try again."}, ""},
      {"a copy the server refuses as a conflict", "2", "Left shoulder", {}, "Save", 409, "copy",
       {"Failed to update macro | refused"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One server, dialog and set of records serve all rows, so what the row before left behind is
    // cleared; otherwise its requests and messages would be counted again here.
    remote.sent.clear();
    remote.failStatus = row.failStatus;
    toasts.shown.clear();
    outcomes.clear();
    tourSignals.clear();
    dialog.hold = false;
    dialog.answer = row.answer;
    dialog.asked.clear();
    const std::shared_ptr<MacroEditor> editor = open(row.route);
    if (row.trigger) editor->trigger = QString::fromUtf8(*row.trigger);
    if (row.content) editor->content = QString::fromUtf8(*row.content);
    runTask(editor->save());
    EXPECT_EQ(requestsText(remote.sent), row.requests);
    EXPECT_EQ(toasts.shown, row.toasts);
    EXPECT_EQ(outcomes, row.outcome.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.outcome});
    EXPECT_EQ(tourSignals.size(), row.outcome.empty() ? 0u : 1u) << "the tour hears of every save, and only of those";
    // The flag must fall after refused and failed saves too, or the form could not be saved again.
    EXPECT_FALSE(editor->isSaving());
    if (row.answer) {
      EXPECT_EQ(dialog.actions, (std::vector<std::string>{"Cancel", "Save"}));
    }
  }
  remote.failStatus.reset();
}

TEST_F(MacroEditorTest, WhatASaveSends) {
  // Leading blanks before a placeholder: its range is measured on the field
  // as it stands, not on the trimmed text.
  const std::shared_ptr<MacroEditor> editor = open("new");
  editor->trigger = QStringLiteral("  Exam side ");
  editor->content = QStringLiteral("  Exam: [left or right]\n");
  PlaceholderDetails side;
  side.name = QStringLiteral("blank1");
  side.type = PlaceholderType::dropdown;
  side.options = {QStringLiteral("left"), QStringLiteral("right")};
  // "  Exam: " is 8 characters with its two leading blanks, so the display text spans 8-23. On the
  // trimmed text the same range would start two characters late and leave "[l" standing in front
  // of the token.
  side.start = 8;
  side.end = 23;
  editor->placeholders = {side};
  runTask(editor->save());
  ASSERT_EQ(requestsText(remote.sent), "create");
  EXPECT_EQ(remote.sent[0]["text"], "Exam: {{blank1}}");
  EXPECT_EQ(remote.sent[0]["text_type"], "DYNAMIC_TEXT");
  EXPECT_EQ(remote.sent[0]["name"], "Exam side");
  EXPECT_EQ(remote.sent[0]["exam_name"], "Exam side");
  EXPECT_EQ(remote.sent[0]["placeholder_details"].dump(),
            R"({"blank1":{"required":true,"type":"string","enum":["left","right"]}})");

  const std::shared_ptr<MacroEditor> knee = open("1");
  knee->content = QStringLiteral("  Knee: changed  ");
  runTask(knee->save());
  ASSERT_EQ(requestsText(remote.sent), "create, update 1");
  EXPECT_EQ(remote.sent[1]["body"]["text"], "Knee: changed");
  // A text without placeholders goes out as static and with null details, where the create above
  // sent a dynamic one.
  EXPECT_EQ(remote.sent[1]["body"]["text_type"], "STATIC_TEXT");
  EXPECT_TRUE(remote.sent[1]["body"]["placeholder_details"].is_null());
  EXPECT_EQ(remote.sent[1]["body"]["name"], "Knee exam") << "the macro's own name";
}

TEST_F(MacroEditorTest, TriggerConflicts) {
  const std::vector<Macro>& list = *stack.viewModel.state().macros;
  struct Row {
    const char* name;
    const char* trigger;
    std::optional<std::int64_t> excluded;
    std::optional<const char*> editedName;
    std::optional<std::int64_t> conflict;
  };
  // The fourth and sixth rows look for the same trigger. Macro 2 is off as a duplicate, so the
  // plain search goes on to macro 3; once the edited macro's name is given as well, macro 3 is
  // passed over too. In the last row the name makes no difference, because macro 7 was made here,
  // so it is found although macro 1 is excluded.
  const std::vector<Row> rows = {
      {"normalised match", " HIP  exam", {}, {}, 4},
      {"an empty trigger finds nothing", "   ", {}, {}, {}},
      {"inactive and turned-off macros are passed over", "old neuro", {}, {}, {}},
      {"an off duplicate is passed over, the next one of its trigger is found", "Shoulder exam", {}, {}, 3},
      {"the excluded macro is passed over", "hip exam", 4, {}, {}},
      {"the Orbisk macro a copy is made of is passed over", "shoulder exam", 2, "shoulder_exam", {}},
      {"a macro made here with that trigger is not", "knee exam", 1, "knee_exam", 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<Macro> found =
        findTriggerConflict(list, toText(row.trigger), row.excluded,
                            row.editedName ? std::optional<Text>(toText(*row.editedName)) : std::nullopt);
    EXPECT_EQ(found ? std::optional<std::int64_t>((*found)->id) : std::nullopt, row.conflict);
  }
  // A conflict once the form is closed: refused without a message.
  const std::shared_ptr<MacroEditor> editor = open("new");
  editor->close();
  // False means the trigger may not be used. The closed form still refuses a taken one but raises
  // no toast.
  EXPECT_FALSE(editor->checkTriggerAvailable(QStringLiteral("Hip exam"), std::nullopt));
  EXPECT_TRUE(toasts.shown.empty());
}

TEST_F(MacroEditorTest, LoadingByRouteId) {
  base::Json dynamic = macroJson(20, "Temp", "Temp 98.6 F", "DAREDUZIV", "on");
  dynamic["original_macro_text"] = "Temp {{t}} F, {{x}}";
  dynamic["placeholders"] = {{"t", {{"type", "number"}, {"default", "98.6"}}}};
  // Added on the server after the fixture loaded the list, so the form cannot find it until retry
  // fetches again.
  remote.sections["S"].push_back(dynamic);

  EXPECT_FALSE(open("abc")->currentMacro()) << "a route id that is not a number";
  const std::shared_ptr<MacroEditor> waiting = open("20");
  EXPECT_FALSE(waiting->currentMacro()) << "not in the list yet";
  runTask(stack.viewModel.retry());
  waiting->onListChanged();
  ASSERT_TRUE(waiting->currentMacro());
  EXPECT_EQ(waiting->trigger, QStringLiteral("Temp"));
  // "{{t}}" is drawn as its default "98.6", four characters from 5 to 9. "{{x}}" has no entry in
  // the details, so it gets no range and keeps its braces.
  EXPECT_EQ(waiting->content, QStringLiteral("Temp 98.6 F, {{x}}")) << "a token without a definition stays text";
  ASSERT_EQ(waiting->placeholders.size(), 1u);
  EXPECT_EQ(waiting->placeholders[0].start, 5);
  EXPECT_EQ(waiting->placeholders[0].end, 9);
  // Loading must set the baseline for the comparison as well, or a form just opened would count as
  // edited.
  EXPECT_FALSE(waiting->hasUnsavedChanges());

  const std::shared_ptr<MacroEditor> plain = open("1");
  EXPECT_EQ(plain->content, QStringLiteral("Knee: normal"));
  EXPECT_TRUE(plain->placeholders.empty());
}

TEST_F(MacroEditorTest, UnsavedChangesAndDiscard) {
  base::Json dynamic = macroJson(20, "Temp", "Temp 98.6 F", "DAREDUZIV", "on");
  dynamic["original_macro_text"] = "Temp {{blank1}} F";
  dynamic["placeholders"] = {{"blank1", {{"type", "number"}, {"default", "98.6"}}}};
  remote.sections["S"].push_back(dynamic);
  runTask(stack.viewModel.retry());
  const std::shared_ptr<MacroEditor> editor = open("20");
  ASSERT_EQ(editor->placeholders.size(), 1u);

  editor->placeholders[0].name = QStringLiteral("blank4");
  EXPECT_FALSE(editor->hasUnsavedChanges()) << "another key alone";
  editor->placeholders[0].label = QStringLiteral("temperature");
  EXPECT_TRUE(editor->hasUnsavedChanges()) << "a changed label";
  // Restores what was loaded, the placeholders along with the text, so the label is empty again.
  editor->discardChanges();
  EXPECT_FALSE(editor->hasUnsavedChanges());
  EXPECT_EQ(editor->placeholders[0].label, QString());
  // A trailing blank counts as a change even though a save trims the trigger: the comparison is on
  // the text as typed.
  editor->trigger = QStringLiteral("Temp ");
  EXPECT_TRUE(editor->hasUnsavedChanges());
  editor->discardChanges();
  EXPECT_EQ(editor->trigger, QStringLiteral("Temp"));
}

TEST_F(MacroEditorTest, AScreenClosedWhileItsSaveRuns) {
  const std::shared_ptr<MacroEditor> editor = open("new");
  editor->trigger = QStringLiteral("Hand exam");
  editor->content = QStringLiteral("Hand");
  // Set after the form is open, so the fetch that gets held is the reload following the create.
  // The create itself has gone through by then, which leaves the save halfway: sent, but not
  // reported.
  remote.holdFetches = true;
  QCoro::Task<> saving = editor->save();
  ASSERT_TRUE(waitUntil([&] { return remote.gates.size() == 1; })) << "the reload after the create is asking";
  EXPECT_TRUE(editor->isSaving());
  // Runs to its end while the first save still waits: the second returns without a request because
  // a save is already going.
  runTask(editor->save());
  EXPECT_EQ(requestsText(remote.sent), "create") << "a second press while saving does nothing";

  // Closing does not cancel the save: the coroutine runs on and the list is reloaded, but toast,
  // outcome and tour signal are left out. The wait below keeps the test from checking this before
  // the save has ended.
  editor->close();
  remote.gates[0]->open();
  ASSERT_TRUE(waitUntil([&] { return saving.isReady(); }));
  EXPECT_TRUE(toasts.shown.empty());
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(tourSignals.empty());
  EXPECT_TRUE(stack.viewModel.findById(900)) << "the request and the reload completed";
}

TEST_F(MacroEditorTest, Delete) {
  struct Row {
    const char* name;
    const char* route;
    std::optional<std::string> answer;
    std::optional<int> failStatus;
    std::string asked;
    std::string requests;
    std::vector<std::string> toasts;
    std::string outcome;
  };
  const std::string plainQuestion = "Delete Macro | Are you sure you want to delete this macro?";
  // The request carries the link's id, not the route id: macro 1 is deleted as 1001 and macro 8 as
  // 1008. Later rows open macro 1 again after the first has deleted it, so it must still be in the
  // list. Macro 4, the sibling product's, gets neither a question nor a request.
  const std::vector<Row> rows = {
      {"confirmed", "1", "Delete", {}, plainQuestion, "delete 1001", {}, "deleted"},
      {"cancelled", "1", "Cancel", {}, plainQuestion, "", {}, ""},
      {"a copy that replaces an Orbisk macro", "8", "Delete", {},
       "Delete Macro | This removes the Dareduziv macro. An Orbisk macro with the same audio trigger will show in "
       "Dareduziv again.",
       "delete 1008", {}, "deleted"},
      {"an Orbisk macro is never deleted here", "4", "Delete", {}, "", "", {}, ""},
      {"a failure shows its text", "1", "Delete", 404, plainQuestion, "delete 1001", {"refused"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    remote.sent.clear();
    remote.failStatus = row.failStatus;
    toasts.shown.clear();
    outcomes.clear();
    dialog.hold = false;
    dialog.answer = row.answer;
    dialog.asked.clear();
    const std::shared_ptr<MacroEditor> editor = open(row.route);
    runTask(editor->deleteMacro());
    // An empty expectation means that no question was put at all; testing for an empty list first
    // also keeps the index valid.
    EXPECT_EQ(dialog.asked.empty() ? "" : dialog.asked[0], row.asked);
    EXPECT_EQ(requestsText(remote.sent), row.requests);
    EXPECT_EQ(toasts.shown, row.toasts);
    EXPECT_EQ(outcomes, row.outcome.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.outcome});
    EXPECT_FALSE(editor->isDeleting());
  }
  remote.failStatus.reset();
}

TEST_F(MacroEditorTest, FormatMacro) {
  const std::shared_ptr<MacroEditor> editor = open("new");
  editor->content = QStringLiteral("Temp 98.6 F");
  // The default "98.6" is the number's display text, so the content reads the same once the token
  // is drawn. The new placeholder at 5 is what shows that the reply was applied.
  remote.convertReply = {{"text", "Temp {{blank1}} F"},
                         {"placeholder_details", {{"blank1", {{"type", "number"}, {"default", "98.6"}}}}}};
  runTask(editor->formatMacro());
  EXPECT_EQ(editor->content, QStringLiteral("Temp 98.6 F"));
  ASSERT_EQ(editor->placeholders.size(), 1u);
  EXPECT_EQ(editor->placeholders[0].start, 5);
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"Macro generated successfully"});
  EXPECT_FALSE(editor->isFormatting());

  toasts.shown.clear();
  editor->content = QStringLiteral("Knee left or right");
  editor->placeholders.clear();
  // The reply has a token but no details to define it, and it is turned down as a whole. Applying
  // the text alone would replace what the user typed with a token that nothing can fill.
  remote.convertReply = {{"text", "Knee {{blank1}}"}};
  runTask(editor->formatMacro());
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"Failed to format macro | Please try again."});
  EXPECT_EQ(editor->content, QStringLiteral("Knee left or right")) << "the text stays as it was";
  EXPECT_TRUE(editor->placeholders.empty());

  const std::size_t before = remote.sent.size();
  editor->content = QStringLiteral("   ");
  runTask(editor->formatMacro());
  EXPECT_EQ(remote.sent.size(), before) << "an empty text is not sent";
}

// A placeholder whose display text also stands earlier as plain words
// ("range of motion {{rom}}", the number's label "range") is drawn where
// its token stood, whether the macro was loaded or Format Macro made it,
// and a save after an edit sends each token back in its own place.
TEST_F(MacroEditorTest, APlaceholderKeepsTheTokensPlaceThoughItsTextStandsEarlier) {
  // Drawn out, "Knee: " takes 0-6 and the dropdown 6-21; the plain word "range" stands at 28-33
  // and the number, shown by its label, at 44-49. A search for the display text from the front
  // would settle on 28, so the position has to come from the token.
  const char* const kTemplate = "Knee: {{side}} knee, range of motion {{rom}} degrees.";
  const base::Json details = {{"side", {{"type", "string"}, {"enum", {"left", "right"}}}},
                              {"rom", {{"type", "number"}, {"label", "range"}}}};
  base::Json knee = macroJson(10, "Knee range", "Knee: left knee, range of motion 90 degrees.", "DAREDUZIV", "on");
  knee["original_macro_text"] = kTemplate;
  knee["macro_text_type"] = "DYNAMIC_TEXT";
  knee["placeholders"] = details;
  remote.sections["S"].push_back(knee);
  runTask(stack.viewModel.retry());
  const std::shared_ptr<MacroEditor> loaded = open("10");
  const std::shared_ptr<MacroEditor> formatted = open("new");
  formatted->content = QStringLiteral("Knee: left knee, range of motion 90 degrees.");
  remote.convertReply = {{"text", kTemplate}, {"placeholder_details", details}};
  runTask(formatted->formatMacro());
  for (const auto& [name, editor] : {std::pair{"loaded", loaded}, std::pair{"formatted", formatted}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(editor->content, QStringLiteral("Knee: [left or right] knee, range of motion range degrees."));
    ASSERT_EQ(editor->placeholders.size(), 2u);
    EXPECT_EQ(editor->placeholders[0].start, 6);
    EXPECT_EQ(editor->placeholders[0].end, 21);
    EXPECT_EQ(editor->placeholders[1].start, 44) << "the plain \"range\" before it took its place";
    EXPECT_EQ(editor->placeholders[1].end, 49);
  }

  // Appended after the last range, so the ranges set at loading still hold though the content is
  // changed directly.
  loaded->content += QStringLiteral(" Stable.");
  remote.sent.clear();
  runTask(loaded->save());
  ASSERT_EQ(remote.sent.size(), 1u);
  // Had the number been placed at 28, this would read "{{rom}} of motion range degrees", and
  // saving would have changed the macro's meaning.
  EXPECT_EQ(remote.sent[0]["body"]["text"], "Knee: {{side}} knee, range of motion {{rom}} degrees. Stable.");
}

TEST_F(MacroEditorTest, HeaderAndHelpLink) {
  struct Row {
    const char* route;
    const char* title;
    const char* badge;
    bool note;
    bool tooltip;
    bool canDelete;
    std::optional<MacroStatusNotice> notice;
  };
  // Macros 2 and 5 come from the sibling product, so they have a badge and a tooltip on saving and
  // cannot be deleted. Macro 8 has a note instead of a badge and macro 9 a badge from its import
  // source, yet both can be deleted. A new form has nothing to delete.
  const std::vector<Row> rows = {
      {"new", "New Macro", "", false, false, false, {}},
      {"1", "Knee exam", "", false, false, true, {}},
      {"2", "Shoulder exam", "Imported from Orbisk", false, true, false,
       MacroStatusNotice{QStringLiteral("This audio trigger is already used, so change it to turn this macro on."), true}},
      {"5", "Old neuro", "Imported from Orbisk", false, true, false,
       MacroStatusNotice{QStringLiteral("Turned off in Dareduziv. You can turn it on in Orbisk."), false}},
      {"8", "Wrist exam", "", true, false, true, {}},
      {"9", "Ankle exam", "Imported", false, false, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.route);
    const std::shared_ptr<MacroEditor> editor = open(row.route);
    EXPECT_EQ(editor->title(), QString::fromUtf8(row.title));
    EXPECT_EQ(editor->badge(), QString::fromUtf8(row.badge));
    EXPECT_EQ(!editor->replacesOrbiskNote().isEmpty(), row.note);
    EXPECT_EQ(!editor->saveTooltip().isEmpty(), row.tooltip);
    EXPECT_EQ(editor->canDelete(), row.canDelete);
    EXPECT_EQ(editor->currentMacro() ? macroStatusNotice(*editor->currentMacro()) : std::nullopt, row.notice);
  }

  const std::shared_ptr<MacroEditor> editor = open("new");
  editor->openHelpLink();
  ASSERT_EQ(launcher.launched().size(), 1u);
  EXPECT_EQ(launcher.launched()[0].toString(), QStringLiteral("https://docs.example.org/ovelin-dareduziv/macros"));
  EXPECT_TRUE(toasts.shown.empty());
  // From here launches of https links fail, and the failure must reach the user as a toast. The
  // list was empty just before, so the one message comes from this second call.
  launcher.fail_launches_of(QStringLiteral("https"));
  editor->openHelpLink();
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"Could not open link in browser"});
}

}  // namespace
}  // namespace app::test
