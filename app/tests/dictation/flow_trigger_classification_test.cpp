// What a typed commit asks of Flow, from the commands the injection carried
// out, the text and the inserted macro.
#include "app/dictation/flow_trigger_classification.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using A = VoiceCommandAction;

// Each action becomes one executed command, in the order given, so a row can test which of two
// commands wins. A macro key becomes the `original` of a single replacement, next to
// `macroInserted`; without a key both fields keep their defaults, which is how the tests say that
// no macro was inserted.
InjectionResult resultWith(std::vector<A> actions, std::optional<Text> macroKey = std::nullopt) {
  std::vector<ExecutedVoiceCommand> commands;
  for (const A action : actions) commands.push_back(ExecutedVoiceCommand({.action = action}));
  InjectionResultFields fields{.success = true};
  fields.commandsExecuted = List<ExecutedVoiceCommand>(std::move(commands));
  if (macroKey) {
    fields.macroInserted = true;
    fields.replacements = List<TextReplacement>{TextReplacement({.original = *macroKey, .replacement = U"body"})};
  }
  return InjectionResult(std::move(fields));
}

// The macro list is empty here, so the outcome rests on the commands, the text and the Flow state.
// The first row carries the text "start flow" and still expects no fallback: a flow mode command
// that was carried out leaves nothing for the text to trigger.
TEST(FlowTriggerClassificationTest, CommandsAndTheTextFallback) {
  struct Case {
    const char* name;
    std::u32string text;
    std::vector<A> actions;
    // Rows leave out `flowRelevant` where Flow matters, as its default lets an end count. With it
    // false, an end or cancel needs another ground: a pending Flow, or a flow mode command earlier
    // in the same commit.
    FlowTriggerInputs inputs;
    bool flowModeCommand;
    FlowCommandKind command;
    // The text match tolerates misheard forms and words before or after them, but needs the
    // trigger to end at a word boundary: "history stark flow" matches, "blood start flowing" does
    // not.
    bool fallback;
  };
  const std::vector<Case> cases{
      {"flow mode command", U"start flow", {A::flowMode}, {}, true, FlowCommandKind::none, false},
      {"end flow in a field commit", U"stop flow", {A::endFlow}, {}, false, FlowCommandKind::end, false},
      {"end flow passed over outside Flow", U"stop flow", {A::endFlow}, {.flowRelevant = false}, false,
       FlowCommandKind::none, false},
      {"end flow counts while Flow is pending", U"stop flow", {A::endFlow},
       {.flowPending = true, .flowRelevant = false}, false, FlowCommandKind::end, false},
      {"cancel after a flow mode in the same commit", U"", {A::flowMode, A::cancelFlow}, {.flowRelevant = false},
       true, FlowCommandKind::cancel, false},
      {"the first end or cancel ends the walk", U"", {A::cancelFlow, A::endFlow}, {}, false,
       FlowCommandKind::cancel, false},
      {"stark flow in the text", U"history stark flow", {}, {}, false, FlowCommandKind::none, true},
      {"starflow in the text", U"starflow now", {}, {}, false, FlowCommandKind::none, true},
      {"start flowing is no trigger", U"blood start flowing", {}, {}, false, FlowCommandKind::none, false},
      {"no fallback while Flow owns the session", U"start flow", {}, {.flowActive = true}, false,
       FlowCommandKind::none, false},
  };
  for (const Case& c : cases) {
    // The rows are const, so the text goes into a copy of the inputs.
    FlowTriggerInputs inputs = c.inputs;
    inputs.text = c.text;
    const FlowTriggerClassification found = classifyFlowTriggers(inputs, {}, resultWith(c.actions));
    EXPECT_EQ(found.flowModeCommand, c.flowModeCommand) << c.name;
    EXPECT_EQ(found.flowCommand, c.command) << c.name;
    EXPECT_EQ(found.fallbackStartFlow, c.fallback) << c.name;
  }
}

TEST(FlowTriggerClassificationTest, AnInsertedMacroIsMatchedAndMayArmFlow) {
  // Names and triggers differ, so the id tells which field matched: "knee EXAM" can reach 4 by
  // name alone, "Shoulder Template" 5 by trigger alone.
  const List<Macro> macros{Macro({.id = 4, .name = U"Knee exam", .audioTrigger = U"knee template"}),
                           Macro({.id = 5, .name = U"Shoulder", .audioTrigger = U"shoulder template"})};
  struct Case {
    const char* name;
    Text key;
    FlowTriggerInputs inputs;
    std::optional<std::int64_t> macroId;
    // Arming takes a pending Flow plus either fields or a snapshot. The macro need not be in the
    // list: "unknown" has no id and still arms Flow through its fields.
    bool autoActivate;
    // True in the one row where Flow is neither pending nor active; in the others the stored
    // session is kept.
    bool clearStored;
  };
  const std::vector<Case> cases{
      {"by its audio trigger, any case", U"Shoulder Template", {}, 5, false, true},
      {"by its name", U"knee EXAM", {.flowPending = true, .pendingSnapshot = true}, 4, true, false},
      {"pending Flow with fields", U"unknown", {.hasFields = true, .flowPending = true}, std::nullopt, true, false},
      {"pending Flow without fields nor snapshot", U"knee exam", {.flowPending = true}, 4, false, false},
      {"while Flow is active", U"knee exam", {.flowActive = true}, 4, false, false},
  };
  for (const Case& c : cases) {
    const FlowTriggerClassification found = classifyFlowTriggers(c.inputs, macros, resultWith({}, c.key));
    // An assertion, since the next line dereferences the key.
    ASSERT_TRUE(found.macroKey) << c.name;
    EXPECT_EQ(*found.macroKey, c.key) << c.name;
    EXPECT_EQ(found.macro ? std::optional((*found.macro)->id) : std::nullopt, c.macroId) << c.name;
    EXPECT_EQ(found.autoActivateFlow, c.autoActivate) << c.name;
    EXPECT_EQ(found.clearStoredFlowSession, c.clearStored) << c.name;
  }
  // The same inputs that armed Flow for "unknown" above, but with no macro inserted: nothing is
  // armed, and even `hasFields` comes back false although the input was true.
  const FlowTriggerClassification none =
      classifyFlowTriggers({.hasFields = true, .flowPending = true}, macros, resultWith({}));
  EXPECT_FALSE(none.macroKey);
  EXPECT_FALSE(none.autoActivateFlow);
  EXPECT_FALSE(none.hasFields);
}

}  // namespace
}  // namespace app
