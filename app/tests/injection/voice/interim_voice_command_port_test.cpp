#include "app/injection/voice/interim_voice_command_port.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/voice_field_fake.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

using A = VoiceCommandAction;
using Type = VoiceCommandResultType;

struct VoiceRig {
  explicit VoiceRig(Text text = {}, std::optional<std::int64_t> caret = std::nullopt) {
    field.reset(std::move(text), caret);
  }
  VoiceCommandDetection detect(Text text) { return runTask(port.detectCommand(std::move(text), {}, {})); }

  FakeField field;
  FakeVoiceField automation{field};
  CapturingLogger logger;
  InterimVoiceCommandPort port{automation, logger};
};

struct DetectionCase {
  const char* text;
  Type type;
  std::optional<A> action;
  std::optional<Text> trigger;
  std::optional<Text> replacement;
};

TEST(InterimVoiceCommandPortTest, AWholePieceThatIsATriggerIsACommand) {
  const std::vector<DetectionCase> cases{
      {"comma", Type::replacement, A::insertPunctuation, U"comma", U","},
      {"Comma.", Type::replacement, A::insertPunctuation, U"comma", U","},
      {"  QUESTION MARK?! ", Type::replacement, A::insertPunctuation, U"question mark", U"?"},
      {"New line .", Type::replacement, A::insertNewline, U"new line", U"\n"},
      {"new paragraph;:", Type::replacement, A::insertNewline, U"new paragraph", U"\n\n"},
      {"space bar", Type::replacement, A::insertPunctuation, U"space bar", U" "},
      {"Go to end.", Type::action, A::moveCaretEnd, U"go to end", std::nullopt},
      {"scratch that", Type::action, A::deleteLastUtterance, U"scratch that", std::nullopt},
      {"next field", Type::action, A::insertTab, U"next field", std::nullopt},
      {"\tcaps on\n", Type::action, A::capsOn, U"caps on", std::nullopt},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.text);
    VoiceRig rig;
    const VoiceCommandDetection detection = rig.detect(toText(c.text));
    EXPECT_EQ(detection->type, c.type);
    EXPECT_EQ(detection->action, c.action);
    EXPECT_EQ(detection->trigger, c.trigger);
    EXPECT_EQ(detection->replacementText, c.replacement);
    EXPECT_FALSE(detection->handsTextBack);
    EXPECT_TRUE(detection->textBefore.empty());
    EXPECT_TRUE(detection->textAfter.empty());
    EXPECT_TRUE(rig.field.calls.empty());
  }
}

TEST(InterimVoiceCommandPortTest, AnyOtherTextIsHandedBackAsItIs) {
  const std::vector<const char*> texts{
      "",       "   ",          "commas",         "the comma",         "comma please", "Heart rate 72, BP 130/80.",
      ".comma", "new. line",    "go  to end",     "comma\u2026",       "scratch-that", "newline\u00e9",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    VoiceRig rig;
    const VoiceCommandDetection detection = rig.detect(toText(text));
    EXPECT_EQ(detection->type, Type::none);
    EXPECT_TRUE(detection->handsTextBack);
    EXPECT_EQ(detection->textBefore, toText(text));
    EXPECT_EQ(detection->action, std::nullopt);
    EXPECT_EQ(detection->trigger, std::nullopt);
  }
}

TEST(InterimVoiceCommandPortTest, PhraseMatchAndTheMatchersItDoesNotHave) {
  VoiceRig rig;
  const auto end = rig.port.findBestPhraseMatch(U"Go To End!");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ((*end)->trigger, U"go to end");
  EXPECT_EQ((*end)->action, A::moveCaretEnd);
  const auto tab = rig.port.findBestPhraseMatch(U"next field");
  ASSERT_TRUE(tab.has_value());
  EXPECT_TRUE((*tab)->actOnInterim);
  EXPECT_EQ((*tab)->argument, U"    ");
  EXPECT_FALSE(rig.port.findBestPhraseMatch(U"go to the end").has_value());
  EXPECT_FALSE(rig.port.bestParameterizedMatch(U"select heart through rate", {}, std::nullopt).has_value());
  const List<Macro> macros{Macro({.name = U"normal exam", .audioTrigger = U"normal exam"})};
  EXPECT_FALSE(rig.port.matchMacroTrigger(U"normal exam", macros, false, true).has_value());
}

struct MoveCase {
  const char* name;
  const char* text;
  std::int64_t caret;
  A action;
  const char* expectedText;
  std::int64_t expectedCaret;
};

TEST(InterimVoiceCommandPortTest, CaretMovesActOnTheField) {
  const std::vector<MoveCase> cases{
      {"end", "ab\ncd", 1, A::moveCaretEnd, "ab\ncd", 5},
      {"start", "ab\ncd", 4, A::moveCaretStart, "ab\ncd", 0},
      {"line start", "ab\ncd\nef", 4, A::moveCaretLineStart, "ab\ncd\nef", 3},
      {"line start of the first line", "abc", 2, A::moveCaretLineStart, "abc", 0},
      {"line end", "ab\ncd\nef", 4, A::moveCaretLineEnd, "ab\ncd\nef", 5},
      {"line end before CR LF", "ab\r\ncd", 0, A::moveCaretLineEnd, "ab\r\ncd", 2},
      {"line end before U+2028", "ab\u2028cd", 1, A::moveCaretLineEnd, "ab\u2028cd", 2},
      {"next line", "ab\ncd", 1, A::moveCaretNextLine, "ab\ncd", 3},
      {"next line past CR LF", "ab\r\ncd", 1, A::moveCaretNextLine, "ab\r\ncd", 4},
      {"next line at the text's end", "ab", 2, A::moveCaretNextLine, "ab\n", 3},
      {"next line from the last line", "ab\ncd", 4, A::moveCaretNextLine, "ab\ncd\n", 6},
      {"next line in an empty field", "", 0, A::moveCaretNextLine, "\n", 1},
      {"end past a character outside the BMP", "a\U0001F600b", 0, A::moveCaretEnd, "a\U0001F600b", 3},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRig rig(toText(c.text), c.caret);
    const Outcome<VoiceActionOutcome> outcome = runTask(rig.port.executeAction(c.action, std::nullopt));
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(outcome.value()->succeeded);
    EXPECT_EQ(outcome.value()->warning, std::nullopt);
    EXPECT_EQ(rig.field.utf8(), c.expectedText);
    EXPECT_EQ(rig.field.caret(), c.expectedCaret);
    EXPECT_TRUE(rig.logger.at(LogEntry::Level::warning).empty());
  }
}

TEST(InterimVoiceCommandPortTest, OtherActionsFailWithoutTouchingTheField) {
  for (const A action : {A::deleteLastWord, A::deleteLastUtterance, A::undo, A::insertTab, A::insertShiftTab,
                         A::selectLastWord, A::boldText, A::capsOn, A::acceptAllPlaceholders}) {
    SCOPED_TRACE(std::string(memberName(action)));
    VoiceRig rig(U"patient is stable");
    const Outcome<VoiceActionOutcome> outcome = runTask(rig.port.executeAction(action, std::nullopt));
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome.value()->succeeded);
    EXPECT_EQ(outcome.value()->warning, Text(U"Voice command actions are not available yet"));
    EXPECT_EQ(rig.field.utf8(), "patient is stable");
    EXPECT_TRUE(rig.field.calls.empty());
    const auto warnings = rig.logger.at(LogEntry::Level::warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].message, "Action command failed: Voice command actions are not available yet");
    EXPECT_EQ(warnings[0].tag, "VoiceCommand");
  }
  VoiceRig rig;
  EXPECT_EQ(rig.port.takeLastDeletedWord(), std::nullopt);
}

struct MoveFailureCase {
  const char* name;
  bool noField;
  const char* refused;
  const char* warning;
};

TEST(InterimVoiceCommandPortTest, AFailedCaretMoveGivesItsMessageAsTheWarning) {
  const std::vector<MoveFailureCase> cases{
      {"no field", true, "", "Cannot move caret"},
      {"read failed", false, "read", "Cannot move caret"},
      {"move refused", false, "moveCaretTo", "Exception: moveCaretTo returned false"},
  };
  for (const MoveFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRig rig(U"ab\ncd", 1);
    rig.automation.noField = c.noField;
    rig.automation.refused = {c.refused};
    const Outcome<VoiceActionOutcome> outcome = runTask(rig.port.executeAction(A::moveCaretLineEnd, std::nullopt));
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome.value()->succeeded);
    EXPECT_EQ(outcome.value()->warning, toText(c.warning));
    EXPECT_EQ(rig.field.caret(), 1);
    const auto warnings = rig.logger.at(LogEntry::Level::warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].message, std::string("Action command failed: ") + c.warning);
  }
}

TEST(InterimVoiceCommandPortTest, AnUnconfirmedLineBreakComesBackAsTheWriteFailure) {
  VoiceRig rig(U"ab");
  rig.automation.unverified = {"insertText"};
  const Outcome<VoiceActionOutcome> outcome = runTask(rig.port.executeAction(A::moveCaretNextLine, std::nullopt));
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(dynamic_cast<const TextWriteUnverifiedFailure*>(&outcome.failure()), nullptr);
  EXPECT_TRUE(rig.logger.at(LogEntry::Level::warning).empty());
}

struct PunctuationCase {
  const char* name;
  const char* trigger;
  std::optional<Text> replacement;
  const char* refused;
  bool typed;
  const char* expectedText;
};

TEST(InterimVoiceCommandPortTest, PunctuationTypesTheMark) {
  const std::vector<PunctuationCase> cases{
      {"replacement given", "comma", Text(U","), "", true, "ab,"},
      {"replacement stands for the trigger", "period", Text(U";"), "", true, "ab;"},
      {"built-in mark", "Question mark", std::nullopt, "", true, "ab?"},
      {"empty replacement takes the built-in mark", "new paragraph", Text(), "", true, "ab\n\n"},
      {"an unknown trigger with a replacement", "blorp", Text(U"!"), "", true, "ab!"},
      {"insert refused", "comma", Text(U","), "insertText", false, "ab"},
      {"a command that writes nothing", "previous field", std::nullopt, "", false, "ab"},
  };
  for (const PunctuationCase& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRig rig(U"ab");
    rig.automation.refused = {c.refused};
    const Outcome<bool> typed =
        runTask(rig.port.executePunctuationTrigger(toText(c.trigger), U'b', c.replacement, std::nullopt));
    ASSERT_TRUE(typed.ok());
    EXPECT_EQ(typed.value(), c.typed);
    EXPECT_EQ(rig.field.utf8(), c.expectedText);
    EXPECT_TRUE(rig.logger.at(LogEntry::Level::warning).empty());
  }
}

TEST(InterimVoiceCommandPortTest, PunctuationWithoutAMarkWarnsAndTypesNothing) {
  VoiceRig rig(U"ab");
  const Outcome<bool> typed = runTask(rig.port.executePunctuationTrigger(U"blorp", U'b', std::nullopt, std::nullopt));
  ASSERT_TRUE(typed.ok());
  EXPECT_FALSE(typed.value());
  EXPECT_EQ(rig.field.utf8(), "ab");
  const auto warnings = rig.logger.at(LogEntry::Level::warning);
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].message,
            "No built-in command for punctuation trigger \"blorp\" and no replacement text supplied; nothing inserted");
  EXPECT_EQ(warnings[0].tag, "VoiceCommand");
}

TEST(InterimVoiceCommandPortTest, AnUnconfirmedMarkComesBackAsTheWriteFailure) {
  VoiceRig rig(U"ab");
  rig.automation.unverified = {"insertText"};
  const Outcome<bool> typed = runTask(rig.port.executePunctuationTrigger(U"comma", U'b', Text(U","), std::nullopt));
  ASSERT_FALSE(typed.ok());
  EXPECT_NE(dynamic_cast<const TextWriteUnverifiedFailure*>(&typed.failure()), nullptr);
}

TEST(InterimVoiceCommandPortTest, MacroTriggersAreWholeWordsOfTheRightKindOfMacro) {
  VoiceRig rig;
  const List<Macro> macros{Macro({.name = U"Exam", .text = U"Heart regular.", .audioTrigger = U"normal exam"}),
                           Macro({.name = U"Pressure", .text = U"BP {{value}}", .audioTrigger = U"blood pressure"})};
  struct Case {
    const char* text;
    bool inlineOnly;
    bool wholeText;
    std::optional<std::string> macro;
    std::string before, after;
  };
  const Case cases[] = {
      {"Seen today. Normal exam, then rest", true, false, "Exam", "Seen today.", "then rest"},
      {"seen today normal exam", true, true, std::nullopt, "", ""},
      {"Normal exam!", true, true, "Exam", "", ""},
      {"normal examination", true, false, std::nullopt, "", ""},
      // A macro with placeholders is only among the others.
      {"blood pressure", true, false, std::nullopt, "", ""},
      {"blood pressure", false, false, "Pressure", "", ""},
      {"normal exam", false, false, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<MacroTriggerMatch> found =
        rig.port.matchMacroTrigger(toText(c.text), macros, c.inlineOnly, c.wholeText);
    ASSERT_EQ(found.has_value(), c.macro.has_value()) << c.text;
    if (!found) continue;
    EXPECT_EQ(toUtf8((*found)->macro->name), *c.macro) << c.text;
    EXPECT_EQ(toUtf8((*found)->textBefore), c.before) << c.text;
    EXPECT_EQ(toUtf8((*found)->textAfter), c.after) << c.text;
  }
}

}  // namespace
}  // namespace app::test
