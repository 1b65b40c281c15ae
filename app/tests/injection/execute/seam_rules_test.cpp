/*
 * Checks the rules that fit inserted text to what already stands around the caret: spacing,
 * doubled marks, slashes, brackets and white space before a mark. Apart from the pure spacing
 * table, the tests build a SeamRig, which joins a fake text field, the transcript of tracked
 * session text and the rules, and then compare their states. The rules take an optional read: a
 * given one is used as it is, while std::nullopt makes a rule read the field through the fake
 * host. Where transcript and field must differ, a test rebases the transcript on the rig's first
 * text and only then resets the field.
 */
#include "app/injection/execute/seam_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/tests/injection/execute/execute_rig.h"

namespace app::test {
namespace {

// The rules hold a lambda that captures this, so a rig has to stay at the address where it was
// built.
struct SeamRig : ExecuteRig {
  using ExecuteRig::ExecuteRig;
  // Looked up by the lambda at each call, so a test can set it after the rig and its rules exist.
  std::optional<PlaceholderSession> tracked;
  SeamRules rules{{.operations = operations, .trackedMacro = [this] { return tracked; }}};
};

// A whole-field read of `text` with the caret (or a selection) where given.
FocusedTextInfo liveRead(const char* text, std::int64_t selectionStart, std::int64_t selectionEnd) {
  // The caret is put at the selection end, so equal start and end give a plain caret. Offsets
  // count the char32_t units of the converted text, not UTF-8 bytes.
  return FocusedTextInfo({.text = toText(text),
                          .caret = selectionEnd,
                          .selectionStart = selectionStart,
                          .selectionEnd = selectionEnd,
                          .isTextField = true});
}

// Gives a task without a result a Unit value, so it can be run like the tasks that return
// something. The task is taken by value, so the coroutine frame keeps it alive until it has
// finished.
QCoro::Task<Unit> done(QCoro::Task<> task) {
  co_await std::move(task);
  co_return Unit{};
}

TEST(SeamRulesTest, SpacingRulesOfTheTextAlone) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // White space goes before a mark and around a slash, and inner runs shrink to one space: "10 /
  // 20 ,  ok" becomes "10/20, ok". Runs at either end stay, since the text alone does not tell
  // what they will touch. A line break before a mark stays too, with the space after it, and a
  // slash behind an opening bracket joins nothing.
  const std::vector<Case> cases{
      {"a , b", "a, b"},         {"end .", "end."},        {"wait\t;", "wait;"},   {"\n,", "\n,"},
      {"x\n ,", "x\n ,"},        {"a / b", "a/b"},         {"a/ b", "a/b"},        {"( / b", "( / b"},
      {"a  b\t\t c", "a b c"},   {"  lead", "  lead"},     {"trail  ", "trail  "}, {"", ""},
      {"10 / 20 ,  ok", "10/20, ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUtf8(SeamRules::normalizeSeamSpacing(toText(c.text))), c.expected) << c.text;
  }
}

TEST(SeamRulesTest, TextRulesAgainstAGivenRead) {
  struct Case {
    const char* name;
    const char* text;
    const char* field;
    std::int64_t selectionStart;
    std::int64_t selectionEnd;
    const char* expected;
  };
  // A final mark is dropped when the same mark stands at the selection end: "done," over 1..2 of
  // "ab," meets the comma at offset 2. A sentence mark also goes when a selected unit is followed
  // by a mark, as in "5 x%", but not at a bare caret. Text made of marks alone is kept, so the
  // strip cannot empty it. A slash closes up to a live word even across live spaces.
  const std::vector<Case> cases{
      {"a mark before the same live mark", "done.", "x.", 1, 1, "done"},
      {"white space after the mark stays", "done. ", "x.", 1, 1, "done "},
      {"a lone mark stays", ".", "x.", 1, 1, "."},
      {"a different live mark", "done.", "x,", 1, 1, "done."},
      {"the mark at the selection end", "done,", "ab,", 1, 2, "done"},
      {"a sentence mark before a selected unit", "5 mg.", "5 x%", 2, 3, "5 mg"},
      {"marks only stay", "?!", "x%", 0, 1, "?!"},
      {"no selection, no strip", "5 mg.", "5 %", 2, 2, "5 mg."},
      {"a slash after a live word", " / b", "a", 1, 1, "/b"},
      {"a slash after a live word and spaces", "/  b", "a  ", 3, 3, "/b"},
      {"a slash at the end of the text", " /", "a)", 2, 2, "/"},
      {"a slash after a live bracket", " / b", "(", 1, 1, " / b"},
      {"a slash at the field start", " / b", "", 0, 0, " / b"},
      {"spacing still applies", "a , b", "", 0, 0, "a, b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRig rig;
    std::optional<FocusedTextInfo> read = liveRead(c.field, c.selectionStart, c.selectionEnd);
    const Text result = runNow(rig.rules.normalizeSeamText(toText(c.text), read));
    EXPECT_EQ(toUtf8(result), c.expected);
    // The call log shows where the text came from: a rule that went back to the field would leave
    // a getFocusedTextInfo entry here.
    EXPECT_TRUE(rig.host.calls.empty()) << "a given read is not read again";
  }
}

TEST(SeamRulesTest, TheTrailingSpaceGoesOnlyBeforeALiveWord) {
  struct Case {
    const char* text;
    const char* field;
    std::int64_t caret;
    const char* expected;
  };
  // The character right after the caret decides: a letter, an opening bracket or a quote gets the
  // space, while a mark, a space or the end of the field does not. The text's own last character
  // can also rule it out, as "big ", "see (" and "a-" show.
  const std::vector<Case> cases{
      {"big", "a word", 2, "big "},   {"big", "a (x)", 2, "big "},     {"big", "a \"x\"", 2, "big "},
      {"big", "a .", 2, "big"},       {"big", "a %", 2, "big"},         {"big", "a  w", 2, "big"},
      {"big ", "a w", 2, "big "},     {"see (", "a w", 2, "see ("},     {"a-", "a w", 2, "a-"},
      {"big", "a", 1, "big"},
  };
  for (const Case& c : cases) {
    SeamRig rig;
    // This rule returns its text directly rather than through a task, so it works from the read
    // alone.
    EXPECT_EQ(toUtf8(rig.rules.appendTrailingSpaceBeforeWord(toText(c.text), liveRead(c.field, c.caret, c.caret))),
              c.expected)
        << c.text << " before " << c.field;
  }
}

TEST(SeamRulesTest, PreparationEditsTheLiveSeam) {
  struct Case {
    const char* name;
    const char* field;
    const char* text;
    const char* expectedText;
    const char* expectedField;
    std::int64_t deleted;
  };
  // The first five rows delete from the field, the others change the new text at most. Before a
  // closing bracket a trailing comma goes, but in "one; " just the space goes and the semicolon
  // stays. With the field "x" nothing follows the caret, so "done." keeps its mark.
  const std::vector<Case> cases{
      {"a stray comma before a closing bracket", "one, two,", ") and", ") and", "one, two", 1},
      {"a space before a closing bracket", "one; ", ") and", ") and", "one;", 1},
      {"a space before a comma", "Hello ", ", then", ", then", "Hello", 1},
      {"spaces and a tab before a mark", "Hello \t ", ".", ".", "Hello", 3},
      {"a space before a slash joiner", "a ", "/b", "/b", "a", 1},
      {"a slash and spaces after a live word", "a", " / b", "/b", "a", 0},
      {"a doubled mark before the same live mark", "x", "done.", "done.", "x", 0},
      {"a leading space after a live space", "Seen ", " next", "next", "Seen ", 0},
      {"a leading space after a live letter", "Seen", " next", " next", "Seen", 0},
      {"the live text before is a word", "Seen", "big", "big", "Seen", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRig rig(toText(c.field));
    // Without a read to start from, the rule fetches the field itself, and the caret stands at the
    // end of the rig's text.
    const SeamPreparation prepared = runNow(rig.rules.prepareSeamText(toText(c.text), std::nullopt));
    EXPECT_EQ(toUtf8(prepared.text), c.expectedText);
    EXPECT_EQ(rig.field.utf8(), c.expectedField);
    EXPECT_EQ(prepared.deletedCount, c.deleted);
    // The flag has to agree with the count: shortening the new text alone, as in the slash row, is
    // no live change.
    EXPECT_EQ(prepared.liveChanged, c.deleted > 0);
  }
}

TEST(SeamRulesTest, ADeletedSeparatorIsReportedToTheTranscript) {
  SeamRig rig(U"one, two,");
  // The transcript must first hold the same text as the field. Only then does "one, two" below
  // prove that the deleted comma was taken out of it as well.
  rig.transcript.rebaseSessionContext(*rig.readNow());
  runNow(rig.rules.prepareSeamText(U") and", std::nullopt));
  EXPECT_EQ(rig.transcript.trackedTextBefore(), U"one, two");
  EXPECT_TRUE(rig.logged(LogLevel::fine, "Deleted trailing \",\" before closing bracket"));
}

TEST(SeamRulesTest, TheDoubledMarkBeforeTheSameLiveMarkIsDropped) {
  // Caret 1 lies between "x" and ".", so the live mark comes right after the inserted text.
  SeamRig rig(U"x.", 1);
  const SeamPreparation prepared = runNow(rig.rules.prepareSeamText(U"done.", std::nullopt));
  EXPECT_EQ(prepared.text, U"done");
  EXPECT_EQ(rig.host.callsOf("getFocusedTextInfo").size(), 1u) << "one read for the whole preparation";
}

TEST(SeamRulesTest, ALeadingSpaceAfterALiveSpaceStaysWhenTheSessionEndsInAWord) {
  struct Case {
    const char* name;
    const char* tracked;
    const char* field;
    const char* expected;
  };
  // A live space before the caret normally swallows the leading space of the new text. It stays
  // when the tracked session ends in a word and the live text does not end a sentence: "Seen"
  // against "Seen " keeps " next", while "Seen. " gives "next".
  const std::vector<Case> cases{
      {"the session ends in a word", "Seen", "Seen ", " next"},
      {"the live text starts a sentence", "Seen", "Seen. ", "next"},
      {"the session ends in a space too", "Seen ", "Seen ", "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRig rig(toText(c.tracked));
    rig.transcript.rebaseSessionContext(*rig.readNow());
    // Reset after the rebase, so the transcript keeps the tracked text while the field shows
    // something else.
    rig.field.reset(toText(c.field));
    std::optional<FocusedTextInfo> none;
    EXPECT_EQ(toUtf8(runNow(rig.rules.applyLeadingWhitespacePolicy(U" next", none))), c.expected);
  }
}

TEST(SeamRulesTest, AnImpreciseWindowedReadKeepsLeadingSpaceAndAddsNoTrailingSpace) {
  // The caret at 201 has a space before it and the "w" of "word" after it. A precise read of such
  // a place would drop the leading space and add a trailing one, so both expectations below depend
  // on the read being imprecise.
  SeamRig rig(Text(200, U'x') + U" word", 201);
  rig.host.surface = FakeUiAutomationHost::Surface::browser;
  std::optional<FocusedTextInfo> read = runNow(rig.operations.readFocusedText(caretWindowRequest(16, 16)));
  // Stops the test unless the read is windowed and imprecise, since the checks after it would
  // otherwise prove nothing about such reads.
  ASSERT_TRUE(read && (*read)->windowed && !(*read)->preciseOffsets);
  EXPECT_EQ(runNow(rig.rules.applyLeadingWhitespacePolicy(U" next", read)), U" next");
  EXPECT_EQ(rig.rules.appendTrailingSpaceBeforeWord(U"big", read), U"big");
}

TEST(SeamRulesTest, TheActivePlaceholderSelectionKeepsTheWhitespaceBeforeIt) {
  struct Case {
    const char* name;
    std::int64_t placeholderStart;
    const char* expectedField;
  };
  // The selection is 3..10, the whole of "[value]". Anchor 3 plus the placeholder's 0..7 gives the
  // same range, so the space at offset 2 stays. With start 1 the range is 4..10, no longer the
  // selected one, and the comma's rule deletes that space.
  const std::vector<Case> cases{
      {"the current placeholder is selected", 0, "BP [value]"},
      {"another range is selected", 1, "BP[value]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRig rig(U"BP [value]");
    rig.field.select(3, 10);
    std::vector<Shared<Placeholder>> placeholders;
    placeholders.push_back(Shared<Placeholder>::make(
        PlaceholderFields{.index = 0, .label = U"value", .start = c.placeholderStart, .end = 7}));
    rig.tracked = PlaceholderSession(PlaceholderSessionFields{
        .placeholders = List<Shared<Placeholder>>(std::move(placeholders)), .activeIndex = 0, .anchorOffset = 3});
    runNow(rig.rules.prepareSeamText(U", 120", std::nullopt));
    EXPECT_EQ(rig.field.utf8(), c.expectedField);
  }
}

TEST(SeamRulesTest, APunctuationDecisionSkipsReplacesOrInserts) {
  struct Case {
    const char* name;
    const char* tracked;
    const char* field;
    const char* replacement;
    PunctuationAction action;
    std::optional<char32_t> lastChar;
    const char* expectedField;
    const char* expectedTracked;
  };
  // Skip and insert leave the field as it was, so writing an inserted mark is left to the caller;
  // replace swaps the mark in both field and transcript. A space after the mark does not hide it.
  // When the transcript ends in the word "today", the live full stop does not count and the answer
  // is insert with no last character.
  const std::vector<Case> cases{
      {"the same mark", "today.", "Seen today.", ".", PunctuationAction::skip, U'.', "Seen today.", "today."},
      {"the same mark and a space", "today. ", "Seen today. ", ".", PunctuationAction::skip, U'.', "Seen today. ",
       "today. "},
      {"another mark", "today,", "Seen today,", ".", PunctuationAction::replace, U',', "Seen today.", "today."},
      {"a word before the caret", "today", "Seen today.", ".", PunctuationAction::insert, std::nullopt,
       "Seen today.", "today"},
      {"a live word", "", "Seen today", ".", PunctuationAction::insert, U'y', "Seen today", ""},
      {"not one mark", "today.", "Seen today.", "...", PunctuationAction::insert, std::nullopt, "Seen today.",
       "today."},
      {"an empty field", "", "", ",", PunctuationAction::insert, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRig rig(toText(c.tracked));
    rig.transcript.rebaseSessionContext(*rig.readNow());
    rig.field.reset(toText(c.field));
    const PunctuationDecision decision = runNow(rig.rules.decidePunctuation(toText(c.replacement), std::nullopt));
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.lastChar, c.lastChar);
    EXPECT_EQ(rig.field.utf8(), c.expectedField);
    EXPECT_EQ(toUtf8(rig.transcript.trackedTextBefore()), c.expectedTracked);
  }
}

TEST(SeamRulesTest, AnOpeningBracketGetsASpaceOnlyAfterALiveWord) {
  struct Case {
    const char* field;
    const char* replacement;
    const char* expectedField;
  };
  // The space is added for one opening bracket right behind a word. A space, another bracket, a
  // slash, a dash or a line break before the caret prevents it, and so does a replacement such as
  // "((".
  const std::vector<Case> cases{
      {"Hello", "(", "Hello "},  {"Hello", "[", "Hello "},    {"Hello ", "(", "Hello "},
      {"Hello(", "(", "Hello("}, {"a/", "(", "a/"},           {"a-", "{", "a-"},
      {"a\u2014", "(", "a\u2014"}, {"a\n", "(", "a\n"},       {"Hello", ")", "Hello"},
      {"Hello", "((", "Hello"},  {"", "(", ""},
  };
  for (const Case& c : cases) {
    SeamRig rig(toText(c.field));
    const bool inserted = runNow(rig.rules.insertSpaceBeforeOpeningBracket(toText(c.replacement), std::nullopt));
    EXPECT_EQ(rig.field.utf8(), c.expectedField) << c.field << " + " << c.replacement;
    // The returned flag must be true exactly when the field changed.
    EXPECT_EQ(inserted, rig.field.utf8() != c.field);
  }
}

TEST(SeamRulesTest, AFailedBracketSpaceIsAWarningAndNoChange) {
  SeamRig rig(U"Hello");
  // The host answers insertText with false and leaves the field alone; the rule reports that as
  // false and does not abort.
  rig.host.falseReply("insertText");
  EXPECT_FALSE(runNow(rig.rules.insertSpaceBeforeOpeningBracket(U"(", std::nullopt)));
  EXPECT_EQ(rig.field.utf8(), "Hello");
  ASSERT_EQ(rig.lines(LogLevel::warning).size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(rig.lines(LogLevel::warning)[0].rfind("Failed to insert space before opening bracket: ", 0), 0u);
}

TEST(SeamRulesTest, TheSelectionWidensOverASpaceBeforePunctuation) {
  struct Case {
    const char* field;
    std::int64_t selectionStart;
    std::int64_t selectionEnd;
    std::int64_t expectedStart;
  };
  // Only the selection start moves, by one, and the end stays: 6..9 in "Hello [x]" becomes 5..9.
  // At offset 0 there is nothing before the caret to take in, even though a space follows it.
  const std::vector<Case> cases{{"Hello ", 6, 6, 5}, {"Hello [x]", 6, 9, 5}, {"Hello", 5, 5, 5}, {" ", 0, 0, 0}};
  for (const Case& c : cases) {
    SeamRig rig(toText(c.field));
    rig.field.select(c.selectionStart, c.selectionEnd);
    runNow(done(rig.rules.removeSpaceBeforePunctuation(std::nullopt)));
    EXPECT_EQ(rig.field.selectionStart(), c.expectedStart) << c.field;
    EXPECT_EQ(rig.field.selectionEnd(), c.selectionEnd) << c.field;
  }
}

// An unconfirmed live edit may stand in the field: the rule stops there,
// reports nothing to the transcript and aborts the injection.
TEST(SeamRulesTest, AnUnconfirmedLiveEditAbortsTheRule) {
  struct Case {
    const char* name;
    const char* field;
    const char* method;
    // The rules come in by reference, so the rig must outlive the coroutine; it does, as the run
    // ends within the loop body.
    std::function<QCoro::Task<Unit>(SeamRules&)> run;
  };
  // The method column names the one host call that fails. The first two rows run the same rule and
  // break it at its two steps, selecting the comma and then replacing the selection.
  const std::vector<Case> cases{
      {"the separator's selection", "one,", "setSelection",
       [](SeamRules& rules) -> QCoro::Task<Unit> {
         co_await rules.prepareSeamText(U")", std::nullopt);
         co_return Unit{};
       }},
      {"the separator's deletion", "one,", "replaceSelection",
       [](SeamRules& rules) -> QCoro::Task<Unit> {
         co_await rules.prepareSeamText(U")", std::nullopt);
         co_return Unit{};
       }},
      {"the white space's deletion", "one ", "replaceSelection",
       [](SeamRules& rules) -> QCoro::Task<Unit> {
         co_await rules.prepareSeamText(U",", std::nullopt);
         co_return Unit{};
       }},
      {"the replaced mark", "one,", "replaceSelection",
       [](SeamRules& rules) -> QCoro::Task<Unit> {
         co_await rules.decidePunctuation(U".", std::nullopt);
         co_return Unit{};
       }},
      {"the bracket's space", "one", "insertText",
       [](SeamRules& rules) -> QCoro::Task<Unit> {
         co_await rules.insertSpaceBeforeOpeningBracket(U"(", std::nullopt);
         co_return Unit{};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRig rig(toText(c.field));
    rig.transcript.rebaseSessionContext(*rig.readNow());
    // An open edit window is put in the ledger first, so that the empty snapshot below shows the
    // abort has dropped it.
    ASSERT_TRUE(rig.ledger.recordEditWindow(EditWindowWrite{.start = 0, .afterText = U"one"}).has_value());
    rig.host.platformError(c.method, "TEXT_WRITE_UNVERIFIED");
    // Turns the abort into a value, so the state left behind can still be checked.
    const ValueOrAbort<Unit> outcome = runCatching(c.run(rig.rules));
    ASSERT_TRUE(std::holds_alternative<FailurePtr>(outcome));
    EXPECT_TRUE(rig.ledger.windowsSnapshot().empty());
    // The transcript still holds the whole text, as a deletion that was not confirmed must not be
    // reported to it.
    EXPECT_EQ(toUtf8(rig.transcript.trackedTextBefore()), c.field);
  }
}

}  // namespace
}  // namespace app::test
